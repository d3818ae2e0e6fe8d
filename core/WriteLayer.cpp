#include "WriteLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileHandle.h"

namespace {

WriteLayerHook* gHook = nullptr;

StepAction Ask(WriteStep step, int fd, std::int64_t offset, std::size_t& size) {
  return gHook ? gHook->Before(step, fd, offset, size) : StepAction::Do;
}

StepAction Ask(WriteStep step, int fd) {
  std::size_t none = 0;
  return Ask(step, fd, 0, none);
}

// True (errno set) when the hook fails the step: EIO for Stop, ENOSPC for NoSpace.
bool Refused(StepAction action) {
  if (action != StepAction::Stop && action != StepAction::NoSpace) return false;
  errno = action == StepAction::Stop ? EIO : ENOSPC;
  return true;
}

// A flush step of fd as the hook lets it run: sync(fd), again while a signal interrupts it. True
// when it succeeded or the hook counted it done; false with errno set when it failed or the hook
// stopped it.
bool HookedSync(WriteStep step, int fd, int (*sync)(int)) {
  const StepAction action = Ask(step, fd);
  if (Refused(action)) return false;
  if (action == StepAction::Skip) return true;
  int r;
  do r = sync(fd);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

std::size_t WriteBytesAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  std::size_t allowed = size;
  StepAction action = Ask(WriteStep::Write, fd, offset, allowed);
  if (Refused(action)) return 0;
  allowed = std::min(allowed, size);
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(data) + done, allowed - done,
                         static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (r == 0) {
      errno = ENOSPC;
      return done;
    }
    done += static_cast<std::size_t>(r);
  }
  if (done < size) errno = EIO;  // cut short by the hook
  return done;
}

bool FlushFile(int fd) {
  return HookedSync(WriteStep::Flush, fd, ::fdatasync);
}

bool FlushFileAll(int fd) {
  return HookedSync(WriteStep::Flush, fd, ::fsync);
}

bool FlushFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  FileHandle dfd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (dfd.fd() < 0) return false;
  // Some file systems cannot flush a folder; their names are then as lasting as they get.
  return HookedSync(WriteStep::FlushFolder, dfd.fd(), ::fsync) || errno == EINVAL;
}

bool CutFile(int fd, std::int64_t length) {
  std::size_t none = 0;
  if (Refused(Ask(WriteStep::Cut, fd, length, none))) return false;
  int r;
  do r = ::ftruncate(fd, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (Refused(Ask(WriteStep::Rename, -1))) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool LinkFile(const std::string& from, const std::string& to) {
  if (Refused(Ask(WriteStep::Link, -1))) return false;
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  if (Refused(Ask(WriteStep::Remove, -1))) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void SetWriteLayerHook(WriteLayerHook* hook) {
  gHook = hook;
}

// Reads exactly size bytes at offset; false on an error or an early end.
bool ReadExactly(int fd, void* dest, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t r = ::pread(fd, static_cast<char*>(dest) + done, size - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::int64_t LengthOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool IsFullError(int e) {
  return e == ENOSPC || e == EFBIG || e == EDQUOT;
}

bool IsPermissionError(int e) {
  return e == EACCES || e == EPERM || e == EROFS;
}
