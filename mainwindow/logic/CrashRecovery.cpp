/*
 * Recovers a test group left in the temporary test file after a crash. RecoverTempTest reads the
 * file into CurrentTest, then appends it to the test file or finds it there already, and deletes
 * the temporary file only in those two cases. A file that cannot be read is renamed to a free .bad
 * name instead. CurrentTest is saved before the read and put back on every path after it.
 * RecoveryMessage turns the outcome into the operator's text.
 */
#include "CrashRecovery.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>

#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

namespace {

// Strips the extension only when the last dot comes after the last slash: "a.b/c" stays whole, and
// "a/c.tmp" gives "a/c".
std::string WithoutExtension(const std::string& file) {
  const auto slash = file.find_last_of('/');
  const auto dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file;
  return file.substr(0, dot);
}

// Renames without replacing a file that is there already; false when the name is taken or the
// rename failed.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the no-replace rename is not supported, so only these two errors fall
  // through to the look-then-rename path; any other error gives false.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: look first.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return false;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

bool Unreadable(int state) {
  return state == FileState::NoSuchRecord || state == FileState::InvalidFormat ||
         state == FileState::ShortRead;
}

}  // namespace

std::string UnusedAsideName(const std::string& file) {
  const std::string base = WithoutExtension(file);
  // Tries at most 1000 names: the bare base, then -1 through -999. symlink_status does not follow
  // links, so a name held by a dangling link counts as taken.
  for (int i = 0; i <= 999; ++i) {
    std::string name = base + (i == 0 ? "" : "-" + std::to_string(i)) + ".bad";
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
  }
  return {};
}

TRecoveryResult RecoverTempTest() {
  TRecoveryResult r;
  if (!FileExists(TempFile)) return r;

  const TTestRecord shown = CurrentTest;
  FileErrorState = 0;
  if (!ReadTestRecord(TempFile, 1)) {
    r.fileErrorState = FileErrorState;
    CurrentTest = shown;
    // Only content that is no readable record is moved aside; any other failed read, such as a
    // failed open, leaves the file in place.
    if (!Unreadable(r.fileErrorState)) {
      r.outcome = RecoveryOutcome::NotOpened;
      return r;
    }
    // Another name may be taken between the look and the rename: try the next ones.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::string aside = UnusedAsideName(TempFile);
      if (aside.empty()) break;
      if (RenameNoReplace(TempFile, aside)) {
        r.outcome = RecoveryOutcome::MovedAside;
        r.movedTo = aside;
        return r;
      }
    }
    r.outcome = RecoveryOutcome::MoveFailed;
    return r;
  }

  FileErrorState = 0;
  const std::string name = CurrentTest.TestName.text();
  const int group = CurrentTest.Group;
  // The name and group decide whether the group is stored already; in that case nothing is
  // written, yet the temporary file is still deleted.
  if (FindTestRecord(Settings.TestFile, name, group)) {
    r.outcome = RecoveryOutcome::AlreadyStored;
  } else {
    FileErrorState = 0;
    if (WriteTestRecord(Settings.TestFile, 0)) {
      r.outcome = RecoveryOutcome::Appended;
    } else {
      r.outcome = RecoveryOutcome::AppendFailed;
      r.fileErrorState = FileErrorState;
    }
  }
  if (r.outcome != RecoveryOutcome::AppendFailed) r.tempDeleted = ForceDeleteFile(TempFile);
  CurrentTest = shown;
  return r;
}

std::string RecoveryMessage(const TRecoveryResult& r) {
  switch (r.outcome) {
    case RecoveryOutcome::NotOpened:
      return "The test left by the last run in the temporary file\r\n" + TempFile +
             "\r\ncould not be opened. The file is kept for the next start.";
    case RecoveryOutcome::MovedAside:
      return "The temporary test file\r\n" + TempFile + "\r\nholds no readable test record (" +
             ErrorStateText(r.fileErrorState) + ").\r\nIt was moved aside to\r\n" + r.movedTo;
    case RecoveryOutcome::MoveFailed:
      return "The temporary test file\r\n" + TempFile + "\r\nholds no readable test record (" +
             ErrorStateText(r.fileErrorState) + ") and could not be moved aside. The file is kept.";
    default:
      return {};
  }
}
