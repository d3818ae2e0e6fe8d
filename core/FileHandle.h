// An open file descriptor that closes itself, and the open that goes with it.
#pragma once

#include <sys/types.h>

// An open file descriptor, closed when the handle goes. fd() is -1 when nothing is open.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the file now; false when the close reported an error.
  bool close();

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added, again while a signal interrupts it; the descriptor or -1 (errno
// set).
int OpenRetrying(const char* path, int flags, mode_t mode = 0);
