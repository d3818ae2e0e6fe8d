/*
 * Keeps a file change as a map from offset to runs of bytes, plus an optional final length. Write
 * merges each new write with any run it overlaps or touches, so the runs stay disjoint and never
 * adjacent. WriteUncopied stores the caller's bytes only when they touch no run and otherwise
 * falls back to Write. Read, CopyWrittenBytes and WrittenBytesAt lay the runs over the file's
 * bytes to show what the commit will leave, and FinalLength settles where that ends.
 */
#include "FileBatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "WriteLayer.h"

void FileBatch::Write(std::int64_t offset, const void* data, std::size_t size) {
  if (size == 0 || offset < 0) return;
  const auto* src = static_cast<const std::uint8_t*>(data);
  std::int64_t begin = offset;
  std::int64_t end = offset + static_cast<std::int64_t>(size);
  // This is the first run starting after begin. The run before it, if any, is the only run that
  // can start at or before begin.
  auto first = writes_.upper_bound(begin);
  // A write within an earlier one, or right after one with nothing of the batch beyond it (a
  // run of records written one after the other), goes into it: no run is copied again.
  if (first != writes_.begin() && (first == writes_.end() || first->first > end)) {
    auto p = std::prev(first);
    const std::int64_t pEnd = p->first + static_cast<std::int64_t>(p->second.size());
    if (end <= pEnd) {
      std::memcpy(p->second.Own().data() + (begin - p->first), src, size);
      return;
    }
    if (begin == pEnd) {
      std::vector<std::uint8_t>& own = p->second.Own();
      own.insert(own.end(), src, src + size);
      return;
    }
  }
  // Every earlier write that overlaps or touches the new one merges with it.
  if (first != writes_.begin()) {
    // The previous run joins when it reaches begin, for example a 10-byte run at 0 for a write at
    // 10 or at 8.
    auto p = std::prev(first);
    if (p->first + static_cast<std::int64_t>(p->second.size()) >= begin) first = p;
  }
  auto last = first;
  // With runs at 0 (10 bytes) and 20 (5 bytes), Write(8, 14 bytes) has end 22, so it takes in the
  // run at 0 and, since 20 <= 22, the run at 20, giving one run at 0 of 25 bytes.
  while (last != writes_.end() && last->first <= end) {
    begin = std::min(begin, last->first);
    end = std::max(end, last->first + static_cast<std::int64_t>(last->second.size()));
    ++last;
  }
  std::vector<std::uint8_t> merged(static_cast<std::size_t>(end - begin));
  for (auto it = first; it != last; ++it)
    std::memcpy(merged.data() + (it->first - begin), it->second.data(), it->second.size());
  // The new bytes are copied last so they win over the old runs they overlap.
  std::memcpy(merged.data() + (offset - begin), src, size);
  writes_.erase(first, last);
  writes_.emplace(begin, Run(std::move(merged)));
}

void FileBatch::WriteUncopied(std::int64_t offset, const void* data, std::size_t size) {
  if (size == 0 || offset < 0) return;
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  auto next = writes_.upper_bound(offset);
  // Touching uses the same bounds as Write, so a run pointing at caller bytes never sits next to
  // another run.
  const bool touchesNext = next != writes_.end() && next->first <= end;
  bool touchesPrevious = false;
  if (next != writes_.begin()) {
    auto p = std::prev(next);
    touchesPrevious = p->first + static_cast<std::int64_t>(p->second.size()) >= offset;
  }
  if (touchesNext || touchesPrevious) {
    Write(offset, data, size);
    return;
  }
  writes_.emplace(offset, Run(static_cast<const std::uint8_t*>(data), size));
}

void FileBatch::SetLength(std::int64_t length) {
  // A negative length is taken as zero.
  length_ = std::max<std::int64_t>(length, 0);
}

std::int64_t FileBatch::FinalLength(std::int64_t fileLength) const {
  if (length_) return *length_;
  std::int64_t end = fileLength;
  if (!writes_.empty()) {
    // The runs are disjoint, so the last one by offset ends latest.
    const auto& lastWrite = *writes_.rbegin();
    end = std::max(end, lastWrite.first + static_cast<std::int64_t>(lastWrite.second.size()));
  }
  return end;
}

std::int64_t FileBatch::Read(int fd, std::int64_t offset, void* dest, std::size_t size) const {
  const std::int64_t fileLength = LengthOf(fd);
  if (fileLength < 0 || offset < 0) return -1;
  const std::int64_t finalLength = FinalLength(fileLength);
  if (offset >= finalLength) return 0;
  // For example, a 100-byte file with SetLength(120): a read of 20 bytes at 90 gives n = 20 and
  // fromFile = 10, followed by ten zero bytes.
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size), finalLength - offset);
  auto* out = static_cast<std::uint8_t*>(dest);
  // The file's bytes (zeros past its end), then the writes over them.
  std::memset(out, 0, static_cast<std::size_t>(n));
  const std::int64_t fromFile = std::min(n, std::max<std::int64_t>(0, fileLength - offset));
  if (fromFile > 0 && !ReadExactly(fd, out, static_cast<std::size_t>(fromFile), offset)) return -1;
  CopyWrittenBytes(offset, n, out);
  return n;
}

void FileBatch::CopyWrittenBytes(std::int64_t offset, std::int64_t n, std::uint8_t* out) const {
  const auto& writes = writes_;
  auto it = writes.upper_bound(offset);
  // The run starting at or before offset may still cover it, so the scan starts there.
  if (it != writes.begin()) --it;
  for (; it != writes.end() && it->first < offset + n; ++it) {
    std::int64_t begin = std::max(offset, it->first);
    std::int64_t end = std::min(offset + n, it->first + static_cast<std::int64_t>(it->second.size()));
    if (begin < end)
      std::memcpy(out + (begin - offset), it->second.data() + (begin - it->first),
                  static_cast<std::size_t>(end - begin));
  }
}

const std::uint8_t* FileBatch::WrittenBytesAt(std::int64_t offset, std::int64_t n,
                                              std::uint8_t* scratch) const {
  const auto& writes = writes_;
  auto it = writes.upper_bound(offset);
  if (it != writes.begin()) {
    --it;
    // A single run holding the whole range is returned in place, with no copy.
    if (offset + n <= it->first + static_cast<std::int64_t>(it->second.size()))
      return it->second.data() + (offset - it->first);
  }
  CopyWrittenBytes(offset, n, scratch);
  return scratch;
}
