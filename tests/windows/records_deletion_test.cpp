// Record deletion and file compaction: the resulting files byte for byte, for tests, guns and
// loads; the error boxes; and failures injected into the write layer (a step that fails, a
// write cut short, the program killed at every step).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "DurableWrites.h"
#include "Helpers.h"
#include "RecordDeletion.h"
#include "RecordFiles.h"
#include "records_fixtures.h"

namespace {

using namespace records_test;

// One kind of file for the typed tests: its records and the deletion's kind.
template <typename R>
struct KindOf;
template <>
struct KindOf<TTestRecord> {
  static constexpr StoredKind kind = StoredKind::Tests;
  static std::unique_ptr<TTestRecord> Make(int n, std::uint8_t deleted) {
    return MakeTest("Test " + std::to_string(n), n, deleted, 36000, n * 13);
  }
};
template <>
struct KindOf<TGunRecord> {
  static constexpr StoredKind kind = StoredKind::Guns;
  static std::unique_ptr<TGunRecord> Make(int n, std::uint8_t deleted) {
    return MakeGun("Gun " + std::to_string(n), deleted, n * 13);
  }
};
template <>
struct KindOf<TLoadRecord> {
  static constexpr StoredKind kind = StoredKind::Loads;
  static std::unique_ptr<TLoadRecord> Make(int n, std::uint8_t deleted) {
    return MakeLoad("Load " + std::to_string(n), deleted, n * 13);
  }
};

TSelectionList Selection(const std::vector<int>& records) {
  TSelectionList list;
  for (int r : records) list.push_back({PadLeft(std::to_string(r), 5), r});
  return list;
}

template <typename R>
class DeletionTest : public RecordsTest {
 protected:
  std::string file = folder / "Data.qln";
  // The records as written, by their old numbers (index 0 unused).
  std::vector<std::unique_ptr<R>> originals;

  // A file of `count` records with distinct bytes; `deleted` gives record numbers and bytes.
  void WriteFile(int count, const std::vector<std::pair<int, std::uint8_t>>& deleted = {}) {
    originals.clear();
    originals.push_back(nullptr);
    std::vector<std::unique_ptr<R>> inFile;
    for (int n = 1; n <= count; ++n) {
      std::uint8_t d = 0;
      for (auto [r, b] : deleted)
        if (r == n) d = b;
      originals.push_back(KindOf<R>::Make(n, d));
      inFile.push_back(std::make_unique<R>(*originals.back()));
    }
    WriteBytes(file, FileOf(inFile));
  }
  // The bytes a file of these old records in this order holds.
  Bytes Expected(const std::vector<int>& order) {
    Bytes out;
    for (int n : order) {
      Bytes b = BytesOf(*originals[static_cast<std::size_t>(n)]);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
  void Delete(const std::vector<int>& records) {
    DeleteStoredRecords(file, KindOf<R>::kind, Selection(records));
  }
};

using Kinds = ::testing::Types<TTestRecord, TGunRecord, TLoadRecord>;
TYPED_TEST_SUITE(DeletionTest, Kinds);

TYPED_TEST(DeletionTest, TheFileEndsAsTheMovesLeaveIt) {
  struct Case {
    const char* what;
    int count;
    std::vector<std::pair<int, std::uint8_t>> deleted;
    std::vector<int> marked;
    std::vector<int> order;  // old numbers, empty: the file is removed
  };
  const Case cases[] = {
      {"3 and 5 of 10", 10, {}, {3, 5}, {1, 2, 10, 4, 9, 6, 7, 8}},
      {"1 to 3 of 10", 10, {}, {1, 2, 3}, {10, 9, 8, 4, 5, 6, 7}},
      // A block of deleted records longer than the live records after it.
      {"1 to 3 of 4", 4, {}, {1, 2, 3}, {4}},
      {"2 to 5 of 6", 6, {}, {2, 3, 4, 5}, {1, 6}},
      {"the 8 oldest of 10", 10, {}, {1, 2, 3, 4, 5, 6, 7, 8}, {10, 9}},
      {"1 to 9 of 10", 10, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}},
      {"3 to 8 of 10", 10, {}, {3, 4, 5, 6, 7, 8}, {1, 2, 10, 9}},
      {"the header record is filled", 10, {{1, kDeletedMark}}, {4}, {10, 2, 3, 9, 5, 6, 7, 8}},
      {"the last record only", 10, {}, {10}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"trailing deleted records go too", 6, {{5, kDeletedMark}, {6, kDeletedMark}}, {2}, {1, 4, 3}},
      {"another deleted byte is neither moved nor filled", 5, {{2, 5}}, {4}, {1, 2, 3, 5}},
      {"everything", 4, {}, {1, 2, 3, 4}, {}},
      {"everything but a header", 3, {{1, kDeletedMark}}, {2, 3}, {}},
  };
  for (const Case& c : cases) {
    this->WriteFile(c.count, c.deleted);
    this->Delete(c.marked);
    EXPECT_EQ(FileErrorState, 0) << c.what;
    EXPECT_TRUE(this->ui.shown.empty()) << c.what;
    if (c.order.empty()) {
      EXPECT_FALSE(FileExists(this->file)) << c.what;
      EXPECT_FALSE(FileExists(JournalPathOf(this->file))) << c.what;
    } else {
      EXPECT_EQ(ReadBytes(this->file), this->Expected(c.order)) << c.what;
    }
  }
}

TYPED_TEST(DeletionTest, BadNumbersAndForeignFilesChangeNothing) {
  this->WriteFile(5);
  const Bytes before = ReadBytes(this->file);
  this->ui.answers = {MsgResult::Ok, MsgResult::Ok};
  this->Delete({2, 6});
  this->Delete({0});
  ASSERT_EQ(this->ui.shown.size(), 2u);
  EXPECT_NE(
      this->ui.shown[0].text.find("No such record\r\n\r\n" + this->file + "\r\nNo record was deleted.\r\n"),
      std::string::npos)
      << this->ui.shown[0].text;
  EXPECT_EQ(this->ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
  EXPECT_EQ(ReadBytes(this->file), before);

  // A file of another kind of the same size gets the ID box.
  Bytes foreign = before;
  foreign[1] ^= 0x20;
  WriteBytes(this->file, foreign);
  this->ui.shown.clear();
  this->ui.answers = {MsgResult::Ok};
  this->Delete({1});
  ASSERT_EQ(this->ui.shown.size(), 1u);
  EXPECT_EQ(this->ui.shown[0].text.substr(0, 16), "<<< Not a valid ");
  EXPECT_EQ(this->ui.shown[0].text.substr(this->ui.shown[0].text.size() - 4),
            KindOf<TypeParam>::kind == StoredKind::Tests  ? "0034"
            : KindOf<TypeParam>::kind == StoredKind::Guns ? "0036"
                                                          : "0038");
  EXPECT_EQ(ReadBytes(this->file), foreign);

  // A file without live records: nothing happens, nothing is shown.
  this->WriteFile(2, {{1, kDeletedMark}, {2, kDeletedMark}});
  this->ui.shown.clear();
  this->Delete({1});
  EXPECT_TRUE(this->ui.shown.empty());
  EXPECT_TRUE(FileExists(this->file));
}

// Flushes counted done without flushing: they only cost time where nothing is cut off the disk.
struct NoFlushes : WriteLayerHook {
  NoFlushes() { SetWriteLayerHook(this); }
  ~NoFlushes() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t&) override {
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }
};

// The compaction as the deletion is told, run on an array of old record numbers with their
// deleted bytes: the old numbers of the records the file keeps, in order, up to the last live one.
std::vector<int> CompactedInMemory(std::vector<std::uint8_t> del, const std::vector<int>& marks) {
  const int count = static_cast<int>(del.size()) - 1;
  std::vector<int> at(del.size());
  for (int j = 0; j <= count; ++j) at[static_cast<std::size_t>(j)] = j;
  auto d = [&](int j) -> std::uint8_t& { return del[static_cast<std::size_t>(j)]; };
  auto a = [&](int j) -> int& { return at[static_cast<std::size_t>(j)]; };
  int n = 0;
  for (int j = count; j >= 1 && n == 0; --j)
    if (d(j) == 0) n = j;
  for (int r : marks) d(r) = kDeletedMark;
  int last = n;
  for (int i = 1; i <= n; ++i) {
    if (i <= last)
      for (int j = last; j >= i; --j)
        if (d(j) == 0) {
          last = j;
          break;
        }
    if (last <= i) break;
    if (d(i) == kDeletedMark) {
      a(i) = a(last);
      d(i) = d(last);
      d(last) = kDeletedMark;
      --last;
    }
  }
  int end = 0;
  for (int j = count; j >= 1 && end == 0; --j)
    if (d(j) == 0) end = j;
  return std::vector<int>(at.begin() + 1, at.begin() + 1 + end);
}

class DeletionOfEverySelection : public DeletionTest<TGunRecord> {};

// Test files from here on.
class DeletionFaultTest : public DeletionTest<TTestRecord> {
 protected:
  void SetUp() override {
    DeletionTest<TTestRecord>::SetUp();
    WriteFile(10);
    before = ReadBytes(file);
    after = Expected({1, 2, 10, 4, 9, 6, 7, 8});
  }
  void TearDown() override {
    SetWriteLayerHook(nullptr);
    DeletionTest<TTestRecord>::TearDown();
  }
  // The file as the next open sees it (an interrupted change undone first).
  Bytes Reopened() {
    FileHandle h = OpenFileRetry(file, ReadOpenMode);
    EXPECT_TRUE(h);
    h.close();
    return ReadBytes(file);
  }
  Bytes before, after;
};

// Counts the steps of the write layer; fails or cuts one of them short, or fails it and every
// later one (a disk that stops working).
struct StepHook : WriteLayerHook {
  int steps = 0;
  int target = 0;  // 1-based step to act on; 0 none
  enum { Fail, Tear, Kill, Broken } action = Fail;
  std::function<void()> onEveryStep;
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t& size) override {
    if (onEveryStep) onEveryStep();
    if (action == Broken && target > 0 && ++steps >= target) return StepAction::Stop;
    if (action == Broken) return StepAction::Do;
    if (++steps != target) return StepAction::Do;
    if (action == Kill) ::_exit(0);
    if (action == Tear && step == WriteStep::Write && size > 1) {
      size /= 2;
      return StepAction::Do;
    }
    return StepAction::Stop;
  }
};

TEST_F(DeletionFaultTest, AFailedOrTornStepLeavesTheOldOrTheNewFile) {
  StepHook count;
  SetWriteLayerHook(&count);
  Delete({3, 5});
  SetWriteLayerHook(nullptr);
  ASSERT_EQ(ReadBytes(file), after);
  const int steps = count.steps;
  ASSERT_GT(steps, 3);

  for (auto action : {StepHook::Fail, StepHook::Tear, StepHook::Broken}) {
    for (int k = 1; k <= steps; ++k) {
      WriteBytes(file, before);
      StepHook hook;
      hook.target = k;
      hook.action = action;
      ui.shown.clear();
      ui.allowUnexpectedBoxes = true;
      FileErrorState = 0;
      SetWriteLayerHook(&hook);
      Delete({3, 5});
      SetWriteLayerHook(nullptr);
      const bool pending = JournalPending(file);
      const Bytes now = Reopened();
      const std::string what = (action == StepHook::Fail   ? "fail step "
                                : action == StepHook::Tear ? "tear step "
                                                           : "fail from step ") +
                               std::to_string(k);
      EXPECT_TRUE(now == before || now == after) << what;
      EXPECT_FALSE(JournalPending(file)) << what;
      if (FileErrorState == 0) {
        EXPECT_EQ(now, after) << what;
      } else {
        ASSERT_EQ(ui.shown.size(), 1u) << what;
        EXPECT_EQ(ui.shown[0].text.rfind("Error while deleting test records: ", 0), 0u) << ui.shown[0].text;
        EXPECT_NE(ui.shown[0].text.find(file), std::string::npos);
        EXPECT_NE(ui.shown[0].text.find("Error No: 0035"), std::string::npos);
        // A failure before the file was changed says so, and why.
        if (!pending && now == before) {
          EXPECT_NE(ui.shown[0].text.find("\r\nNo record was deleted.\r\n"), std::string::npos)
              << what << ": " << ui.shown[0].text;
          EXPECT_NE(ui.shown[0].text.find("Exception raised (Input/output error)"), std::string::npos)
              << what << ": " << ui.shown[0].text;
        }
        // A compaction that has begun is finished forward by the next open.
        if (pending) {
          EXPECT_NE(ui.shown[0].text.find("\r\nThe deletion is finished when the file is opened again.\r\n"),
                    std::string::npos)
              << ui.shown[0].text;
          EXPECT_EQ(now, after) << what;
        }
      }
    }
  }
}

TEST_F(DeletionFaultTest, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
  StepHook count;
  SetWriteLayerHook(&count);
  Delete({3, 5});
  SetWriteLayerHook(nullptr);
  const int steps = count.steps;
  int sawOld = 0, sawNew = 0;
  for (int k = 1; k <= steps; ++k) {
    WriteBytes(file, before);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StepHook hook;
      hook.target = k;
      hook.action = StepHook::Kill;
      SetWriteLayerHook(&hook);
      NullUserInterface quiet;
      SetUserInterface(&quiet);
      DeleteStoredRecords(file, StoredKind::Tests, Selection({3, 5}));
      ::_exit(1);  // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << k;
    const Bytes now = Reopened();
    EXPECT_TRUE(now == before || now == after) << "killed at step " << k;
    sawOld += now == before;
    sawNew += now == after;
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("steps", steps);
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
}

TEST_F(DeletionFaultTest, NobodyGetsTheFileBetweenTheCountAndTheCut) {
  // The count, the moves and the cut are one operation under one lock: another opener is shut
  // out at every step, so no recount can fail and no cut can go by a wrong count.
  StepHook hook;
  int refused = 0;
  hook.onEveryStep = [&] {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) ++refused;
    ::close(fd);
  };
  SetWriteLayerHook(&hook);
  Delete({3, 5});
  SetWriteLayerHook(nullptr);
  EXPECT_EQ(refused, hook.steps);
  EXPECT_EQ(ReadBytes(file), after);

  // A file that another program holds when the deletion starts is not touched at all.
  WriteBytes(file, before);
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
  ui.answers = {MsgResult::Abort, MsgResult::Ok};
  Delete({3, 5});
  ::close(fd);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text,
            "Could not open the test file for read/write\r\n\r\n" + file + "\r\nError No: 0035");
  EXPECT_EQ(ReadBytes(file), before);
}

// A disk with little room left. A small tmpfs when the test may mount one (root, in a mount
// namespace of the test program's own); otherwise the write layer plays the disk: a write that
// reaches past what its file holds of the disk takes new room and fails with ENOSPC when the
// room is used up.
class LittleRoom : public WriteLayerHook {
 public:
  // The folder of the disk; empty when no tmpfs could be mounted (the write layer plays it).
  static std::string MountTmpfs(const std::string& at) {
    std::filesystem::create_directory(at);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quellon-test", at.c_str(), "tmpfs", 0, "size=1m,nr_inodes=64") != 0)
      return {};
    return at;
  }
  explicit LittleRoom(const std::string& tmpfs) : tmpfs_(tmpfs) {
    if (tmpfs_.empty()) SetWriteLayerHook(this);
  }
  ~LittleRoom() override {
    SetWriteLayerHook(nullptr);
    if (!tmpfs_.empty()) ::umount2(tmpfs_.c_str(), MNT_DETACH);
  }
  // Frees the disk again.
  void Free() {
    room_ = INT64_MAX;
    if (!tmpfs_.empty()) ::unlink((tmpfs_ + "/filler").c_str());
  }
  // Leaves `room` bytes free; 0 fills the disk to its last byte.
  void Leave(std::int64_t room) {
    room_ = room;
    if (tmpfs_.empty()) return;
    const std::string filler = tmpfs_ + "/filler";
    int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> chunk(4096, 0xA5);
    off_t end = 0;
    while (::pwrite(fd, chunk.data(), chunk.size(), end) == static_cast<ssize_t>(chunk.size())) end += 4096;
    ASSERT_EQ(errno, ENOSPC);
    // The last bytes too, one at a time.
    while (::pwrite(fd, chunk.data(), 1, end) == 1) ++end;
    ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, end - room)), 0);
    ::close(fd);
  }
  // The bytes the disk has free.
  std::int64_t FreeBytes() const {
    if (tmpfs_.empty()) return room_;
    struct statvfs vfs {};
    return ::statvfs(tmpfs_.c_str(), &vfs) == 0 ? static_cast<std::int64_t>(vfs.f_bavail) * vfs.f_frsize : -1;
  }
  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    struct stat st {};
    if (step != WriteStep::Write || ::fstat(fd, &st) != 0) return StepAction::Do;
    const std::int64_t holds =
        std::max<std::int64_t>(st.st_size, static_cast<std::int64_t>(st.st_blocks) * 512);
    const std::int64_t grows = std::max<std::int64_t>(0, offset + static_cast<std::int64_t>(size) - holds);
    if (grows > room_) return StepAction::NoSpace;
    room_ -= grows;
    return StepAction::Do;
  }

 private:
  std::string tmpfs_;
  std::int64_t room_ = 0;
};

// One kind's way of writing a record as the program does (which takes the room that a later
// deletion's plan needs).
void WriteAsTheProgram(const std::string& file, const TTestRecord& r) {
  CurrentTest = r;
  ASSERT_TRUE(WriteTestRecord(file, 0));
}
void WriteAsTheProgram(const std::string& file, const TGunRecord& r) {
  CurrentGun = r;
  ASSERT_TRUE(WriteGunRecord(file, 0));
}

template <typename R>
class FullDisk : public DeletionTest<R> {
 public:
  struct Case {
    const char* what;
    int count;
    std::int64_t room;
    std::vector<int> marked;
    bool written = true;  // by the program; else only by other means (the deletion's journal
                          // then has no room kept)
    bool refused = false;
  };

 protected:
  // The deletion on the disk: the file as the compaction in memory leaves it and no box, or
  // refused with the disk-full box and the file as it was.
  void Run(const std::string& tmpfs, const std::vector<Case>& cases) {
    LittleRoom disk(tmpfs);
    if (!tmpfs.empty()) this->file = tmpfs + "/Data.qln";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      disk.Free();
      ForceDeleteFile(this->file);
      this->WriteFile(c.count);
      if (c.written) {
        // The last record written by the program, the others before it by other means.
        Bytes all = ReadBytes(this->file);
        all.resize(all.size() - sizeof(R));
        WriteBytes(this->file, all);
        WriteAsTheProgram(this->file, *this->originals.back());
      }
      const Bytes before = ReadBytes(this->file);
      ASSERT_EQ(before.size(), static_cast<std::size_t>(c.count) * sizeof(R));
      disk.Leave(c.room);
      if (c.room == 0) {
        ASSERT_EQ(disk.FreeBytes(), 0);
      }
      this->ui.shown.clear();
      this->ui.answers = {MsgResult::Ok};
      FileErrorState = 0;
      this->Delete(c.marked);
      EXPECT_FALSE(JournalPending(this->file));
      if (!c.refused) {
        EXPECT_EQ(FileErrorState, 0);
        EXPECT_TRUE(this->ui.shown.empty()) << (this->ui.shown.empty() ? "" : this->ui.shown[0].text);
        const std::vector<int> order =
            CompactedInMemory(std::vector<std::uint8_t>(static_cast<std::size_t>(c.count) + 1, 0), c.marked);
        EXPECT_TRUE(ReadBytes(this->file) == this->Expected(order));
        // The room is kept for the next deletion, on the same full disk.
        if (order.size() > 2) {
          disk.Leave(0);
          std::vector<int> more = {1};
          this->Delete(more);
          EXPECT_TRUE(this->ui.shown.empty()) << (this->ui.shown.empty() ? "" : this->ui.shown[0].text);
          std::vector<int> next = order;
          next[0] = next.back();
          next.pop_back();
          EXPECT_TRUE(ReadBytes(this->file) == this->Expected(next));
        }
        continue;
      }
      EXPECT_EQ(ReadBytes(this->file), before);
      ASSERT_EQ(this->ui.shown.size(), 1u);
      EXPECT_EQ(
          this->ui.shown[0].text,
          std::string("Error while deleting ") + (sizeof(R) == kTestRecordSize ? "test" : "gun") +
              " records: The disk is full\r\n\r\n" + this->file +
              "\r\nNo record was deleted.\r\nError No: " + (sizeof(R) == kTestRecordSize ? "0035" : "0037"));
    }
  }
};

std::vector<int> Every(int step, int from, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(from + i * step);
  return out;
}

// Deleting on a disk with less room than one record succeeds, and so does deleting on a disk
// without a free byte, moves and all, in a file the program has written to: its journal keeps
// the room of the largest plan. Only a file that the program never wrote (so no room was kept)
// on a disk without room refuses a deletion that moves records, and says why.
using FullDiskDeletionTest = FullDisk<TTestRecord>;
const std::vector<FullDiskDeletionTest::Case> kTestCases = {
    {"the last record, 8 KB free", 6, 8192, {6}},
    {"records 1 to 3, 8 KB free", 6, 8192, {1, 2, 3}},
    {"the last record, nothing free", 6, 0, {6}},
    {"records 1 to 3, nothing free", 6, 0, {1, 2, 3}},
    {"records 2 and 4 of 12, nothing free", 12, 0, {2, 4}},
    {"records 1 to 3, nothing free, a file the program never wrote", 6, 0, {1, 2, 3}, false, true},
    {"the last record, nothing free, a file the program never wrote", 6, 0, {6}, false},
};
using FullDiskGunDeletionTest = FullDisk<TGunRecord>;
const std::vector<FullDiskGunDeletionTest::Case> kGunCases = {
    {"40 scattered records of 300, nothing free", 300, 0, Every(7, 3, 40)},
    {"half of 2000 records, nothing free", 2000, 0, Every(2, 1, 1000)},
    {"the first half of 2000 records, nothing free", 2000, 0, Every(1, 1, 1000)},
};

TEST_F(FullDiskDeletionTest, OnAFullTmpfsRecordsCanBeDeleted) {
  const std::string tmpfs = LittleRoom::MountTmpfs(folder / "disk");
  if (tmpfs.empty())
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root); the next test plays the disk";
  Run(tmpfs, kTestCases);
}

TEST_F(FullDiskDeletionTest, OnADiskThatTheWriteLayerFillsRecordsCanBeDeleted) {
  Run({}, kTestCases);
}

TEST_F(FullDiskGunDeletionTest, OnATmpfsFilledToTheLastByteRecordsCanBeDeleted) {
  const std::string tmpfs = LittleRoom::MountTmpfs(folder / "disk");
  if (tmpfs.empty())
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root); the next test plays the disk";
  Run(tmpfs, kGunCases);
}

TEST_F(FullDiskGunDeletionTest, OnADiskThatTheWriteLayerFillsRecordsCanBeDeleted) {
  Run({}, kGunCases);
}

// The deletion on a disk without a free byte, killed at every step of the write layer: the next
// open finds the old file or the new one.
TEST_F(FullDiskGunDeletionTest, AKillAtAnyStepOnAFullTmpfsLeavesTheOldOrTheNewFile) {
  const std::string tmpfs = LittleRoom::MountTmpfs(folder / "disk");
  if (tmpfs.empty()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  LittleRoom disk(tmpfs);
  file = tmpfs + "/Data.qln";
  const std::vector<int> marked = Every(7, 3, 40);
  auto prepare = [&] {
    disk.Free();
    ForceDeleteFile(file);
    WriteFile(300);
    Bytes all = ReadBytes(file);
    all.resize(all.size() - sizeof(TGunRecord));
    WriteBytes(file, all);
    WriteAsTheProgram(file, *originals.back());
    disk.Leave(0);
  };
  prepare();
  const Bytes before = ReadBytes(file);
  const Bytes after = Expected(CompactedInMemory(std::vector<std::uint8_t>(301, 0), marked));
  StepHook count;
  SetWriteLayerHook(&count);
  Delete(marked);
  SetWriteLayerHook(nullptr);
  ASSERT_TRUE(ReadBytes(file) == after);
  int sawOld = 0, sawNew = 0;
  for (int k = 1; k <= count.steps; ++k) {
    prepare();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StepHook hook;
      hook.target = k;
      hook.action = StepHook::Kill;
      SetWriteLayerHook(&hook);
      NullUserInterface quiet;
      SetUserInterface(&quiet);
      DeleteStoredRecords(file, StoredKind::Guns, Selection(marked));
      ::_exit(1);  // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << k;
    FileHandle h = OpenFileRetry(file, ReadOpenMode);
    ASSERT_TRUE(h) << "step " << k;
    h.close();
    const Bytes now = ReadBytes(file);
    EXPECT_TRUE(now == before || now == after) << "killed at step " << k;
    EXPECT_FALSE(JournalPending(file));
    sawOld += now == before;
    sawNew += now == after;
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("steps", count.steps);
}

// Every selection of every file of 1 to 8 live records ends as the compaction run in memory
// leaves it, with no box.
TEST_F(DeletionOfEverySelection, EndsAsTheCompactionInMemory) {
  NoFlushes fast;
  int selections = 0;
  std::vector<std::string> failed;
  for (int count = 1; count <= 8; ++count) {
    for (unsigned bits = 1; bits < (1u << count); ++bits) {
      std::vector<int> marked;
      std::string what = std::to_string(count) + " records, deleting";
      for (int r = 1; r <= count; ++r)
        if (bits & (1u << (r - 1))) {
          marked.push_back(r);
          what += " " + std::to_string(r);
        }
      ++selections;
      WriteFile(count);
      ui.shown.clear();
      ui.allowUnexpectedBoxes = true;
      FileErrorState = 0;
      Delete(marked);
      const std::vector<int> order =
          CompactedInMemory(std::vector<std::uint8_t>(static_cast<std::size_t>(count) + 1, 0), marked);
      const bool ok = FileErrorState == 0 && ui.shown.empty() &&
                      (order.empty() ? !FileExists(file) : ReadBytes(file) == Expected(order));
      if (!ok) failed.push_back(what + (ui.shown.empty() ? "" : ": " + ui.shown[0].text));
    }
  }
  EXPECT_EQ(selections, 502);
  EXPECT_EQ(failed.size(), 0u) << "of " << selections << ", first: " << (failed.empty() ? "" : failed[0]);
  RecordProperty("failed", static_cast<int>(failed.size()));
}

TEST(CompactionPlan, MovesTheLastLiveRecordsIntoTheHoles) {
  std::vector<std::uint8_t> del(11, 0);
  TCompactionPlan p = PlanCompaction(del, {3, 5});
  EXPECT_EQ(p.moves, (std::vector<std::pair<int, int>>{{3, 10}, {5, 9}}));
  EXPECT_EQ(p.last, 8);
  p = PlanCompaction(del, {1, 2, 3});
  EXPECT_EQ(p.moves, (std::vector<std::pair<int, int>>{{1, 10}, {2, 9}, {3, 8}}));
  EXPECT_EQ(p.last, 7);
  p = PlanCompaction(del, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(p.last, 0);
}

}  // namespace
