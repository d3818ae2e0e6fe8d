/*
 * FileHandle owns at most one descriptor, with -1 meaning none. Destruction and move assignment
 * close whatever it holds, and a move leaves the source at -1 so that only one handle ever closes
 * a descriptor. OpenRetrying always adds close-on-exec.
 */
#include "FileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::close() {
  if (fd_ < 0) return true;
  int r = ::close(fd_);
  fd_ = -1;
  // Linux closes the descriptor even when close is interrupted.
  return r == 0 || errno == EINTR;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
