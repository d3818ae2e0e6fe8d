// The instance lock of a program folder: one holder at a time, across processes and within one,
// and no stale lock after the holder is killed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "InstanceLock.h"
#include "LockHolderProcess.h"
#include "TempFolder.h"

namespace {

using State = InstanceLock::State;

TEST(InstanceLock, OneHolderAtATimeAndNoneLeftByAKilledOne) {
  TempFolder folder;
  {
    LockHolderProcess other(folder.path());
    ASSERT_EQ(other.word(), "held");
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(folder.path()), State::HeldByOther);
    EXPECT_FALSE(lock.Held());
    other.Kill();  // kill -9: the kernel lets the lock go
    EXPECT_EQ(lock.Acquire(folder.path()), State::Held);
    // Now this process holds it: another start, in another process or in this one, is refused.
    EXPECT_EQ(LockHolderProcess(folder.path()).word(), "busy");
    InstanceLock second;
    EXPECT_EQ(second.Acquire(folder.path()), State::HeldByOther);
    lock.Release();
    EXPECT_EQ(second.Acquire(folder.path()), State::Held);
  }
  // The name of the folder with or without its trailing "/" is the same lock.
  InstanceLock a, b;
  EXPECT_EQ(a.Acquire(folder.path()), State::Held);
  EXPECT_EQ(b.Acquire(folder.path().substr(0, folder.path().size() - 1)), State::HeldByOther);
  EXPECT_TRUE(std::filesystem::exists(folder / InstanceLock::kFileName));
}

TEST(InstanceLock, NoLockWhereTheLockFileCannotBeMade) {
  TempFolder folder;
  // A missing folder, and a link planted under the lock file's name (never followed).
  std::filesystem::create_symlink(folder / "elsewhere", folder / InstanceLock::kFileName);
  for (const std::string& where : {folder / "missing/", folder.path()}) {
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(where), State::Unavailable) << where;
    EXPECT_FALSE(lock.Held());
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

}  // namespace
