// Another process holding the instance lock of a folder (tests/support/InstanceLockHolder.cpp),
// killed with SIGKILL as a crashed or killed Quellon would be.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

class LockHolderProcess {
 public:
  // Starts the holder on the folder and waits for its word: "held", "busy" or "unavailable".
  explicit LockHolderProcess(const std::string& folder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = QUELLON_LOCK_HOLDER;
    char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    ssize_t r;
    while ((r = ::read(out[0], &c, 1)) == 1 || (r < 0 && errno == EINTR))
      if (r == 1) {
        if (c == '\n') break;
        word_ += c;
      }
    ::close(out[0]);
    if (pid_ < 0) ADD_FAILURE() << "cannot start " << program;
  }
  ~LockHolderProcess() { Kill(); }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

  const std::string& word() const { return word_; }

  // kill -9, and waits until the process is gone.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string word_;
};
