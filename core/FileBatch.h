// A change of a file collected in memory before its commit (CommitFileBatch, FileBatchCommit.h): any
// writes at byte offsets and a final length, read back as the commit will leave the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// A change of a file collected in memory and committed at once by CommitFileBatch: any writes
// at byte offsets and a final length, read back through the batch as the commit will leave the
// file (a rename of several headers, a record rewritten in place). Its journal keeps the old
// bytes of everything it replaces or cuts off, so it needs as much free disk and memory as it
// changes (a range it would write as it stands is left out); a compaction of records goes
// through CommitRecordMoves instead.
//
//   FileHandle h = OpenFileRetry(file, WriteOpenMode);   // exclusive, recovered
//   FileBatch batch;
//   batch.Read(h.fd(), (j - 1) * size, buffer, size);   // record j as the batch leaves it
//   batch.Write((i - 1) * size, buffer, size);          // record j copied to place i
//   batch.SetLength(last * size);                       // the file cut after record last
//   CommitResult r = CommitFileBatch(h.fd(), file, batch);
class FileBatch {
 public:
  // Puts size bytes at offset (>= 0); a later write over the same bytes wins.
  void Write(std::int64_t offset, const void* data, std::size_t size);
  // The same without a copy of the bytes, where they touch no other write of the batch: the
  // batch refers to the caller's bytes, which must stay as they are while the batch lives.
  void WriteUncopied(std::int64_t offset, const void* data, std::size_t size);
  // The file ends at length bytes (>= 0) once the batch is committed, whatever the order of
  // the calls: the writes apply first, bytes of them past the length are dropped, and a file
  // shorter than the length is extended with zero bytes. Without it the file ends at its old
  // end or after the last write, whichever is later.
  void SetLength(std::int64_t length);

  // Reads size bytes at offset as the file will be once the batch is committed: the file's
  // bytes (read through fd) with the batch's writes and length over them. The number of bytes
  // read, fewer at that end; -1 (errno set) when the file could not be read.
  std::int64_t Read(int fd, std::int64_t offset, void* dest, std::size_t size) const;

  bool Empty() const { return writes_.empty() && !length_; }
  // Copies the bytes of [offset, offset + n) that the batch writes into out (others stay).
  void CopyWrittenBytes(std::int64_t offset, std::int64_t n, std::uint8_t* out) const;
  // The bytes of [offset, offset + n) as the batch leaves them, where it writes them all: a
  // pointer into the write that holds them all, or else scratch (n bytes) with them put together
  // over what scratch held.
  const std::uint8_t* WrittenBytesAt(std::int64_t offset, std::int64_t n, std::uint8_t* scratch) const;
  // The file's length after the commit, for a file now of fileLength bytes.
  std::int64_t FinalLength(std::int64_t fileLength) const;

  // The bytes of one write: the batch's own, or the caller's (WriteUncopied).
  class Run {
   public:
    explicit Run(std::vector<std::uint8_t> own) : own_(std::move(own)) {}
    Run(const std::uint8_t* data, std::size_t size) : shared_(data), size_(size) {}
    const std::uint8_t* data() const { return shared_ ? shared_ : own_.data(); }
    std::size_t size() const { return shared_ ? size_ : own_.size(); }
    // The bytes as the batch's own, to be changed.
    std::vector<std::uint8_t>& Own() {
      if (shared_) {
        own_.assign(shared_, shared_ + size_);
        shared_ = nullptr;
      }
      return own_;
    }

   private:
    std::vector<std::uint8_t> own_;
    const std::uint8_t* shared_ = nullptr;
    std::size_t size_ = 0;
  };

  // The writes, disjoint and in offset order (adjacent writes are merged).
  const std::map<std::int64_t, Run>& Writes() const { return writes_; }

 private:
  std::map<std::int64_t, Run> writes_;
  std::optional<std::int64_t> length_;
};
