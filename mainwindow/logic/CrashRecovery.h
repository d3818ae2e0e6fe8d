// A test left by a crash: the group in progress is kept in the temporary test file (TempFile),
// rewritten after every shot. At the next start it is appended to the test file when the test
// file does not hold that group yet, and the temporary file is deleted once the group is safe.
//
// The temporary file may hold the only copy of a group, so it is never deleted unless the group
// is in the test file: a file that cannot be opened stays for the next start, and a file whose
// content is no test record is moved aside under a new name, never destroyed.
#pragma once

#include <string>

enum class RecoveryOutcome {
  NoTempFile,     // nothing to recover
  Appended,       // appended to the test file, temporary file deleted
  AlreadyStored,  // the test file holds the group already; temporary file deleted
  AppendFailed,   // the append failed: the temporary file stays for the next start
  NotOpened,      // the temporary file could not be opened (or converted): it stays
  MovedAside,     // not a readable test record: moved to `movedTo`
  MoveFailed,     // not readable and could not be moved: it stays
};

struct TRecoveryResult {
  RecoveryOutcome outcome = RecoveryOutcome::NoTempFile;
  std::string movedTo;
  int fileErrorState = 0;  // of the failed read or write
  bool tempDeleted = false;
};

// Recovers TempFile into Settings.TestFile. CurrentTest is read through and put back as it was,
// so the window and the current test still agree afterwards.
TRecoveryResult RecoverTempTest();

// What the operator is told; empty when there is nothing to say.
std::string RecoveryMessage(const TRecoveryResult& r);

// A name beside the file that no file has yet: "<folder>/_tstdat_.bad", then "_tstdat_-1.bad"
// up to "-999"; empty when all are taken.
std::string UnusedAsideName(const std::string& file);
