#include "Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "JournalInternals.h"
#include "WriteLayer.h"

namespace journals {

bool EndJournal(int jfd, const std::string& journal, std::int64_t keep, bool flushed) {
  // A byte-by-byte form that a recovery did not get to rename over the journal counts for nothing.
  struct stat ss;
  if (::lstat(ByteFormPathOf(journal).c_str(), &ss) == 0 && S_ISREG(ss.st_mode))
    RemoveFile(ByteFormPathOf(journal));
  // A journal with other names is another file's too: only its name goes.
  struct stat js;
  if (::fstat(jfd, &js) == 0 && js.st_nlink > 1)
    return RemoveFile(journal) && (!flushed || FlushFolderOf(journal));
  bool emptied = CutFile(jfd, 0) && (!flushed || FlushFile(jfd));
  if (emptied && keep > 0) {
    // Where the file system gives no room ahead, no empty journal is left behind.
    if (!ReserveRoom(jfd, keep)) RemoveFile(journal);
    return true;
  }
  bool removed = RemoveFile(journal);
  if (emptied) return true;
  return removed && (!flushed || FlushFolderOf(journal));
}

CommitResult FailureOf(int e) {
  return IsFullError(e) ? CommitResult::DiskFull : CommitResult::Failed;
}

void ShareJournal(int jfd, const struct stat& st) {
  ::fchmod(jfd, st.st_mode & 0666);
  if (::fchown(jfd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // another group than ours: the journal stays with ours
  }
}

FileHandle CreateJournal(const std::string& journal, const struct stat& st) {
  // A file with other names under the journal's name is none of the program's journals, and
  // nothing is written into it: the name is taken anew.
  struct stat js;
  if (::lstat(journal.c_str(), &js) == 0 && S_ISREG(js.st_mode) && js.st_nlink > 1 && !RemoveFile(journal))
    return FileHandle();
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (jfd.fd() >= 0) ShareJournal(jfd.fd(), st);
  return jfd;
}

FileHandle CreateSideFile(const std::string& side) {
  struct stat ss;
  if (::lstat(side.c_str(), &ss) == 0 && S_ISREG(ss.st_mode) && !RemoveFile(side)) return FileHandle();
  return FileHandle(OpenRetrying(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0600));
}

bool WriteJournal(int jfd, const std::string& journal, const std::uint8_t* bytes, std::size_t size,
                  std::int64_t keep, bool nameLasts) {
  if (WriteBytesAt(jfd, bytes, size, 0) == size &&
      (LengthOf(jfd) == static_cast<std::int64_t>(size) || CutFile(jfd, static_cast<std::int64_t>(size))) &&
      FlushFile(jfd) && (nameLasts || FlushFolderOf(journal)))
    return true;
  const int e = errno;
  EndJournal(jfd, journal, keep);
  errno = e;
  return false;
}

namespace {

// The journals set aside and not yet told (the program runs its changes one at a time).
std::vector<SetAsideJournal>& SetAsideList() {
  static std::vector<SetAsideJournal> list;
  return list;
}

// Why the last recovery of a file (by its journal's path) could not act on its journal.
std::map<std::string, std::string>& BlockedJournals() {
  static std::map<std::string, std::string> blocked;
  return blocked;
}

}  // namespace

bool SetAside(const std::string& journal, const std::string& file, bool tell) {
  // The names go on as far as the folder takes names: a folder that keeps many set-aside
  // journals never leaves the next one without a place.
  for (std::uint64_t n = 1;; ++n) {
    const std::string aside = journal + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    struct stat st;
    if (::lstat(aside.c_str(), &st) == 0) continue;
    // A second name first, so that no file of that name is ever replaced; a file system without
    // second names renames it.
    const bool named =
        LinkFile(journal, aside) ? RemoveFile(journal) : errno != EEXIST && RenameFile(journal, aside);
    if (!named) {
      if (errno == EEXIST) continue;
      return false;
    }
    FlushFolderOf(journal);
    if (tell) SetAsideList().push_back({file, aside});
    return true;
  }
}

Recovery Recover(int fd, const std::string& file, std::int64_t keep) {
  const std::string journal = JournalPathOf(file);
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK));
  if (jfd.fd() < 0) {
    if (errno == ENOENT) return Recovery::Clean;
    // A link or a folder under the name is none of the program's journals.
    if (errno == ELOOP || errno == EISDIR) return Recovery::Clean;
    // Not writable for us: it can still be read to put the file back, but not emptied.
    jfd = FileHandle(OpenRetrying(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (jfd.fd() < 0) return errno == ENOENT || errno == ELOOP ? Recovery::Clean : Recovery::Failed;
  }
  struct stat js;
  if (::fstat(jfd.fd(), &js) != 0) return Recovery::Failed;
  if (!S_ISREG(js.st_mode)) return Recovery::Clean;  // not one of ours
  if (js.st_size == 0) return Recovery::Clean;       // emptied, kept for its room
  auto drop = [&] { return EndJournal(jfd.fd(), journal) ? Recovery::Clean : Recovery::Failed; };

  // Far larger than any journal the program writes (a piece of a copy, a compaction's plan): not
  // read into memory, but set aside as damaged beside the file, which then opens as it is.
  struct stat fs;
  if (::fstat(fd, &fs) != 0) return Recovery::Failed;
  if (static_cast<std::int64_t>(js.st_size) > kLargestJournal + static_cast<std::int64_t>(fs.st_size) / 8)
    return SetAside(journal, file, false) ? Recovery::Clean : Recovery::Failed;

  std::vector<std::uint8_t> data(static_cast<std::size_t>(js.st_size));
  if (!data.empty() && !ReadExactly(jfd.fd(), data.data(), data.size(), 0)) return Recovery::Failed;
  // Incomplete or damaged: written in full and flushed before any change, so none was made.
  if (data.size() < 16) return drop();
  const bool plan = IsPlanJournal(data);
  if (!plan && !IsUndoJournal(data)) return drop();
  const std::size_t body = data.size() - 8;
  JournalReader tail(data, data.size());
  tail.Take(body);
  if (tail.Get(8) != Hash(data.data(), body)) return drop();
  if (plan) return FinishPlanJournal(fd, jfd.fd(), journal, data, body);
  return RecoverUndoJournal(fd, jfd, journal, file, data, body, keep);
}

}  // namespace journals

using namespace journals;

std::string RealPathOf(const std::string& file) {
  if (char* real = ::realpath(file.c_str(), nullptr)) {
    std::string out = real;
    std::free(real);
    return out;
  }
  return file;
}

std::string JournalPathOf(const std::string& file) {
  return RealPathOf(file) + ".jnl";
}

bool JournalPending(const std::string& file) {
  // An emptied journal (kept for its room, or not removed) describes nothing; a link or a folder
  // under the name is none of the program's journals.
  struct stat st;
  return ::lstat(JournalPathOf(file).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void FlushEndedJournal(const std::string& file) {
  const std::string journal = JournalPathOf(file);
  struct stat js;
  if (::lstat(journal.c_str(), &js) != 0 || !S_ISREG(js.st_mode) || js.st_size != 0) return;
  FileHandle jfd(OpenRetrying(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (jfd.fd() >= 0) FlushFile(jfd.fd());
}

void DiscardSideFiles(const std::string& file) {
  const std::string real = RealPathOf(file);
  for (const char* ext : {".jnl", ".new", ".jnl.new"}) {
    const std::string side = real + ext;
    struct stat st;
    if (::lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode)) RemoveFile(side);
  }
}

bool IsFileAtPath(int fd, const std::string& path) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// What keeps a journal from being acted on where it lies, from the error of the step that failed:
// empty for an error that may pass (an I/O error), for which the recovery is tried again.
std::string BlockedBy(int e, const std::string& what) {
  if (e == EROFS) return "the disk is read-only";
  if (IsPermissionError(e)) return what + " may not be written";
  if (IsFullError(e)) return "the disk is full";
  return "";
}

Recovery Blocked(const std::string& file, const std::string& why) {
  BlockedJournals()[JournalPathOf(file)] = why;
  return Recovery::Blocked;
}

}  // namespace

Recovery RecoverInterruptedWrite(int fd, const std::string& file) {
  BlockedJournals().erase(JournalPathOf(file));
  const Recovery r = Recover(fd, file, 0);
  if (r != Recovery::Failed) return r;
  // With the file open for writing, what may not be written is the folder: the journal is
  // emptied, removed or set aside there.
  const std::string why = BlockedBy(errno, "the folder");
  return why.empty() ? r : Blocked(file, why);
}

std::string JournalBlockedWhy(const std::string& file) {
  auto it = BlockedJournals().find(JournalPathOf(file));
  return it == BlockedJournals().end() ? std::string() : it->second;
}

std::vector<SetAsideJournal> TakeSetAsideJournals() {
  std::vector<SetAsideJournal> out;
  out.swap(SetAsideList());
  return out;
}

bool SetAsideJournalsToTell() {
  return !SetAsideList().empty();
}

bool RecoverFileIfInterrupted(const std::string& file) {
  BlockedJournals().erase(JournalPathOf(file));
  if (!JournalPending(file)) return true;
  FileHandle h(OpenRetrying(file.c_str(), O_RDWR));
  if (h.fd() < 0) {
    const int e = errno;
    if (IsPermissionError(e)) Blocked(file, BlockedBy(e, "the file"));
    return false;
  }
  int r;
  do r = ::flock(h.fd(), LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0 || !IsFileAtPath(h.fd(), file)) return false;
  const Recovery done = RecoverInterruptedWrite(h.fd(), file);
  return done != Recovery::Failed && done != Recovery::Blocked;
}
