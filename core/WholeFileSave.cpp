/*
 * Replaces a file's content through a temporary file beside its real path. SaveWholeFile checks
 * what the name holds, then creates a temporary under a fresh name with O_EXCL and O_NOFOLLOW. It
 * gives that file the existing file's owner and mode, writes, flushes and closes it, renames it
 * over the file, and flushes the folder. Each failure before the rename removes the temporary and
 * maps errno to a SaveResult. Temporary names have one form, which IsSaveTemporaryOf checks, so
 * RemoveSaveLeftovers deletes nothing else.
 */
#include "WholeFileSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <string_view>

#include "FileHandle.h"
#include "Journal.h"
#include "WriteLayer.h"

namespace {

constexpr std::string_view kInfix = ".save-";
constexpr std::size_t kRandomLetters = 6;
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string PrefixOf(const std::string& base) {
  return "." + base + std::string(kInfix);
}

std::string RandomLetters() {
  // Seeded once, from two random_device draws joined into 64 bits; the names only need to differ,
  // since O_EXCL below catches a clash.
  static std::mt19937_64 random = [] {
    std::random_device seed;
    return std::mt19937_64((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  }();
  std::string out(kRandomLetters, 'x');
  for (char& c : out) c = kLetters[random() % kLetters.size()];
  return out;
}

// The folder part of a path with its slash ("./" for none) and the name after it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // Example: "a/b" splits into "a/" and "b", and "b" alone splits into "./" and "b".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"./", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

SaveOutcome Outcome(SaveResult result, int error) {
  SaveOutcome out;
  out.result = result;
  out.error = error;
  return out;
}

SaveResult FailureOf(int e) {
  return IsFullError(e) ? SaveResult::DiskFull : SaveResult::Failed;
}

}  // namespace

bool IsSaveTemporaryOf(const std::string& name, const std::string& base) {
  const std::string prefix = PrefixOf(base);
  // Example: for base "b" the prefix is ".b.save-" (8 characters), so only a 14-character name
  // starting with it can match.
  if (name.size() != prefix.size() + kRandomLetters || !name.starts_with(prefix)) return false;
  for (char c : std::string_view(name).substr(prefix.size()))
    if (kLetters.find(c) == std::string_view::npos) return false;
  return true;
}

void RemoveSaveLeftovers(const std::string& file) {
  const auto [folder, base] = SplitPath(RealPathOf(file));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsSaveTemporaryOf(entry->d_name, base)) continue;
    const std::string path = folder + entry->d_name;
    struct stat st;
    // lstat, so a symbolic link or folder under such a name is left alone.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) RemoveFile(path);
  }
}

SaveOutcome SaveWholeFile(const std::string& file, const void* data, std::size_t size, int lockedFd) {
  const std::string target = RealPathOf(file);
  const auto [folder, base] = SplitPath(target);

  struct stat st {};
  bool exists = true;
  if (lockedFd >= 0) {
    if (::fstat(lockedFd, &st) != 0) return Outcome(SaveResult::Failed, errno);
  } else if (::lstat(target.c_str(), &st) != 0) {
    // Only a missing file makes this a new save; any other error reaching the name is reported as
    // NoFolder.
    if (errno != ENOENT) return Outcome(SaveResult::NoFolder, errno);
    exists = false;
  }
  if (exists && !S_ISREG(st.st_mode))
    return Outcome(SaveResult::Refused, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
  if (lockedFd >= 0) RemoveSaveLeftovers(target);

  // A new file of its own. One for an existing file stays ours alone until it has that file's
  // owner and mode; one for a new file is created as any file, with what the umask gives.
  std::string temp;
  FileHandle tfd;
  // Tries up to 100 names; only a clash (EEXIST) tries another, and any other error ends the loop.
  for (int attempt = 0; attempt < 100 && tfd.fd() < 0; ++attempt) {
    temp = folder + PrefixOf(base) + RandomLetters();
    tfd = FileHandle(
        OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, exists ? 0600 : 0666));
    if (tfd.fd() < 0 && errno != EEXIST) break;
  }
  if (tfd.fd() < 0) {
    const int e = errno;
    return Outcome(IsFullError(e) ? SaveResult::DiskFull : SaveResult::NoFolder, e);
  }
  auto abandon = [&](SaveResult result, int e) {
    tfd.close();
    RemoveFile(temp);
    return Outcome(result, e);
  };

  if (exists) {
    struct stat ts {};
    if (::fstat(tfd.fd(), &ts) != 0) return abandon(SaveResult::Failed, errno);
    // fchown runs only when the owner or group differs; a failure there refuses the save rather
    // than giving the file a new owner.
    if ((ts.st_uid != st.st_uid || ts.st_gid != st.st_gid) && ::fchown(tfd.fd(), st.st_uid, st.st_gid) != 0)
      return abandon(SaveResult::Refused, errno);
    // After the owner: a change of owner clears the set-user and set-group bits.
    if (::fchmod(tfd.fd(), st.st_mode & 07777) != 0) return abandon(SaveResult::Refused, errno);
  }
  // FlushFileAll (fsync) also flushes the owner and mode just set, before the rename puts the file
  // under the name.
  if (WriteBytesAt(tfd.fd(), data, size, 0) != size || !FlushFileAll(tfd.fd())) {
    const int e = errno;
    return abandon(FailureOf(e), e);
  }
  // The temporary is already closed here, so it is only removed.
  if (!tfd.close()) {
    const int e = errno;
    RemoveFile(temp);
    return Outcome(FailureOf(e), e);
  }
  if (!RenameFile(temp, target)) {
    const int e = errno;
    RemoveFile(temp);
    // EIO and full-disk errors keep their own result; any other rename error counts as the name
    // not being replaceable: Refused.
    return Outcome(e == EIO || IsFullError(e) ? FailureOf(e) : SaveResult::Refused, e);
  }
  // The rename is the change; a folder flush that fails leaves it made but perhaps not lasting.
  if (!FlushFolderOf(target)) return Outcome(SaveResult::NotLasting, errno);
  return Outcome(SaveResult::Done, 0);
}
