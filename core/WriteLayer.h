// The write layer: every change the durable writes make to a file or a folder goes through the
// routines below, which a test can watch and cut short through a WriteLayerHook (a kill, a power
// cut, a full disk), and the plain reads they share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Writes size bytes at offset; the number written. Fewer when the disk or the file size limit is
// full or an error occurred; errno then says which.
std::size_t WriteBytesAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// Flushes the file's data (and the metadata needed to read it) to the disk.
bool FlushFile(int fd);
// Flushes the file's data and all of its metadata (owner, mode) to the disk.
bool FlushFileAll(int fd);
// Flushes the folder that holds the path, so that names created, renamed or removed there last.
bool FlushFolderOf(const std::string& path);
// Cuts (or extends) the file to length bytes.
bool CutFile(int fd, std::int64_t length);
// Renames a file over another in the same folder.
bool RenameFile(const std::string& from, const std::string& to);
// Gives a file a second name in the same folder; never replaces a file of that name (EEXIST).
bool LinkFile(const std::string& from, const std::string& to);
// Removes a file (true when it is gone or was never there).
bool RemoveFile(const std::string& path);

// What a test sees of the write layer.
enum class WriteStep { Write, Flush, FlushFolder, Cut, Rename, Remove, Link };
enum class StepAction {
  Do,       // go on
  Skip,     // a flush only: count it done without flushing
  Stop,     // fail the step with EIO, doing nothing
  NoSpace,  // fail the step with ENOSPC, doing nothing (a full disk)
};

class WriteLayerHook {
 public:
  virtual ~WriteLayerHook() = default;
  // Called before every step: fd is the file's (-1 for Rename, Remove and Link), offset and size are
  // the write's; for a Cut, offset is the new length (else both 0). Lowering size on a Write makes the layer
  // write only that many bytes and then fail the write with EIO, as a write cut short by a power cut.
  virtual StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) = 0;
};

// The hook for every later step; nullptr for none. Tests only.
void SetWriteLayerHook(WriteLayerHook* hook);

// Reads exactly size bytes at offset; false on an error or an early end.
bool ReadExactly(int fd, void* dest, std::size_t size, std::int64_t offset);
// The length of the open file; -1 when it cannot be had.
std::int64_t LengthOf(int fd);
// True for the errors of a full disk or file size limit.
bool IsFullError(int e);
// True for the errors of a folder or file that we may not write.
bool IsPermissionError(int e);
