#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Journal.h"
#include "JournalInternals.h"
#include "WriteLayer.h"

using namespace journals;

ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReplaceResult::Failed;
  // A rename would part the file's other names from it.
  if (st.st_nlink != 1) return ReplaceResult::NotPossible;
  const std::string real = RealPathOf(file);
  const std::string side = real + ".new";
  // A new file of its own: a file left under the name (by a write cut short, or another file's
  // second name) is removed first, and nothing else is written through it.
  FileHandle sfd = CreateSideFile(side);
  if (sfd.fd() < 0) return IsFullError(errno) ? ReplaceResult::DiskFull : ReplaceResult::NotPossible;
  auto abandon = [&](ReplaceResult r) {
    sfd.close();
    RemoveFile(side);
    return r;
  };
  struct stat ss;
  if (::fstat(sfd.fd(), &ss) != 0) return abandon(ReplaceResult::Failed);
  if ((ss.st_uid != st.st_uid || ss.st_gid != st.st_gid) && ::fchown(sfd.fd(), st.st_uid, st.st_gid) != 0)
    return abandon(ReplaceResult::NotPossible);
  if (::fchmod(sfd.fd(), st.st_mode & 07777) != 0) return abandon(ReplaceResult::NotPossible);
  if (WriteBytesAt(sfd.fd(), data, size, 0) != size || !FlushFileAll(sfd.fd())) {
    int e = errno;
    return abandon(IsFullError(e) ? ReplaceResult::DiskFull : ReplaceResult::Failed);
  }
  if (!sfd.close()) return abandon(ReplaceResult::Failed);
  if (!RenameFile(side, real)) return abandon(ReplaceResult::Failed);
  // The rename is the change; a folder flush that fails leaves it made but perhaps not lasting.
  return FlushFolderOf(real) ? ReplaceResult::Done : ReplaceResult::Failed;
}
