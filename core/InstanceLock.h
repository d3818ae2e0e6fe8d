// The mark of a running Quellon on its program folder: a lock on the file "_tstdat_.lck" beside
// the temporary test file. Whoever holds it owns the folder's temporary test file: only the
// holder writes it during a test and recovers a test left in it by a crash. A second start on
// the same folder finds the lock taken and ends without touching anything.
//
// The lock is an advisory flock on the open file; the kernel drops it with the last descriptor,
// so a killed program (kill -9, power cut) leaves no stale lock behind: the file itself stays
// and means nothing. The descriptor is not inherited by the programs Quellon starts.
#pragma once

#include <string>

#include "FileHandle.h"

class InstanceLock {
 public:
  enum class State {
    Held,         // this program holds the folder's lock
    HeldByOther,  // another running program (or another lock in this one) holds it
    Unavailable,  // the lock file can be neither opened nor created (a folder we cannot write)
  };

  static constexpr const char* kFileName = "_tstdat_.lck";

  InstanceLock() = default;
  ~InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock of the folder (with or without its trailing "/") without waiting. A lock
  // held before is let go first.
  State Acquire(const std::string& folder);
  // Lets the lock go (also when the lock object goes).
  void Release();
  bool Held() const { return static_cast<bool>(file_); }

  // The lock file of a folder.
  static std::string PathIn(const std::string& folder);

 private:
  FileHandle file_;
};
