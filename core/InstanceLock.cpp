#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "Helpers.h"

std::string InstanceLock::PathIn(const std::string& folder) {
  return AddTrailingBackslash(folder) + kFileName;
}

InstanceLock::State InstanceLock::Acquire(const std::string& folder) {
  Release();
  const std::string path = PathIn(folder);
  // Never through a link planted under the name; read-only is enough for the lock, for a file
  // made by another user.
  FileHandle h(OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666));
  if (!h) h = FileHandle(OpenRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!h) return State::Unavailable;
  int r;
  do r = ::flock(h.fd(), LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) return errno == EWOULDBLOCK ? State::HeldByOther : State::Unavailable;
  file_ = std::move(h);
  return State::Held;
}

void InstanceLock::Release() {
  file_.close();
}
