// The copy of test records into another test file: the same outcome as the copy one group at a
// time (read, search the target, write), across the pieces it writes at once; and a copy killed
// at any step leaves whole records and ends as that outcome when it is run again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>

#include "DurableWrites.h"
#include "PowerCutHook.h"
#include "RecordCopy.h"
#include "RecordFiles.h"
#include "RecordFixtures.h"

namespace {

using namespace record_fixtures;

constexpr std::size_t kTest = kTestRecordSize;

// Flushes skipped (they only cost time here: nothing is cut off the disk). Step `kill` (from 0)
// ends the process before it runs; with halfWrite, that step (a write) writes half its bytes
// and the process ends at the next step.
class KillAtStep : public WriteLayerHook {
 public:
  explicit KillAtStep(int kill = -1, bool halfWrite = false) : kill_(kill), half_(halfWrite) {
    SetWriteLayerHook(this);
  }
  ~KillAtStep() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t& size) override {
    const int n = static_cast<int>(kinds.size());
    kinds.push_back(step);
    if (n == dieAt_) ::_exit(0);
    if (n == kill_) {
      if (!half_) ::_exit(0);
      size /= 2;
      dieAt_ = n + 1;
    }
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }
  std::vector<WriteStep> kinds;  // of the steps so far

 private:
  int kill_;
  bool half_;
  int dieAt_ = -1;
};

class RecordCopyTest : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    // 180 records, more than one piece: keys 1..150, then 1..30 again (appended in the first
    // piece, overwritten in the second), one template and one record of no group among them.
    Bytes source;
    auto add = [&](Bytes& file, const std::string& name, int group, std::uint8_t deleted, int fill) {
      Bytes b = BytesOf(*MakeTest(name, group, deleted, fill));
      file.insert(file.end(), b.begin(), b.end());
    };
    for (int i = 1; i <= 180; ++i) {
      const int key = (i - 1) % 150 + 1;
      int group = 1 + key % 2;
      if (i == 40) group = 0;   // matches the target's template
      if (i == 77) group = -3;  // a search for any test group of its name
      add(source, "Lot " + std::to_string(key), group, 0, i);
    }
    // The target holds some of them already, in other spellings, beside deleted records; its
    // last records are deleted, so appends go over them.
    add(start, "Keep", 1, 0, 201);
    add(start, "LOT 6 ", 1, 0, 202);            // replaced by key 6 (group 1)
    add(start, "Lot 7", 2, kDeletedMark, 203);  // deleted: key 7 is appended
    add(start, "lot 40", 0, 0, 204);            // the template: replaced by record 40
    add(start, "Lot 77", 2, 0, 205);            // any group > 0: replaced by record 77
    add(start, "Lot 9", 1, 0, 206);             // another group of key 9: not replaced
    add(start, "Lot 12", 1, kDeletedMark, 207);
    add(start, "Lot 13", 1, kDeletedMark, 208);
    WriteBytes(from, source);
    for (int i = 1; i <= 180; ++i) records.push_back(i);
    std::shuffle(records.begin(), records.end(), std::mt19937(23));
  }

  // The copy as it was made one group at a time.
  Bytes OneByOne() {
    const std::string file = folder / "reference.qln";
    WriteBytes(file, start);
    KillAtStep fast;
    for (int n : records) {
      EXPECT_TRUE(ReadTestRecord(from, n));
      FindTestRecord(file, CurrentTest.TestName.text(), CurrentTest.Group);
      EXPECT_EQ(FileErrorState, 0);
      EXPECT_TRUE(WriteTestRecord(file, FoundRecord));
    }
    return ReadBytes(file);
  }

  std::string from = folder / "TestData.qln";
  std::string to = folder / "TestCopy.qln";
  Bytes start;
  std::vector<int> records;
};

TEST_F(RecordCopyTest, SameOutcomeAsOneGroupAtATime) {
  const Bytes expected = OneByOne();
  // Keys 6, 40 and 77 replaced in place; every other key (7 and 9 too) appended after record 6,
  // over the deleted tail.
  ASSERT_EQ(expected.size() % kTest, 0u);
  EXPECT_EQ(expected.size() / kTest, 6 + 150 - 3);
  EXPECT_EQ(NameInFile(expected, 2), "Lot 6");

  WriteBytes(to, start);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const int copied = CopyTestRecordsInto(from, records, to, [&](std::size_t done, std::size_t total) {
    progress.push_back({done, total});
  });
  EXPECT_EQ(copied, 180);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_TRUE(ReadBytes(to) == expected);
  // The progress follows the pieces up to the end.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{180, 180}));

  // Into a file that does not exist yet: created, every record appended.
  ForceDeleteFile(to);
  EXPECT_EQ(CopyTestRecordsInto(from, {3, 1}, to), 2);
  EXPECT_EQ(NameInFile(ReadBytes(to), 1), "Lot 3");
  EXPECT_EQ(ReadBytes(to).size(), 2 * kTest);
}

// What the search of the copy finds in the target, case by case: the first live record of the
// name and group (not a later one), a record whose shots changed under the same header (not
// taken as there already), and for a record of no group the first test group, never the
// template.
TEST_F(RecordCopyTest, EachRecordReplacesTheOneTheSearchFinds) {
  auto record = [](const std::string& name, int group, int fill) {
    return BytesOf(*MakeTest(name, group, 0, fill));
  };
  auto join = [](const std::vector<Bytes>& records) {
    Bytes out;
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
  };
  const Bytes first = record("Twice", 2, 1), second = record("Twice", 2, 2), other = record("Other", 1, 3);
  const Bytes fresh = record("Twice", 2, 4);
  const Bytes shots = record("Shots", 1, 5);
  Bytes edited = shots;
  edited[kTest / 2] ^= 0xFF;  // one shot value changed, the header as it was
  ASSERT_TRUE(std::equal(shots.begin(), shots.begin() + kTestHeaderSize, edited.begin()));
  const Bytes templ = record("Lot", 0, 6), group3 = record("Lot", 3, 7), noGroup = record("Lot", -1, 8);
  struct Case {
    const char* what;
    std::vector<Bytes> target, source;
    std::vector<Bytes> after;
  };
  const Case cases[] = {
      {"two live records of the name and group", {first, other, second}, {fresh}, {fresh, other, second}},
      {"the same header with other shots", {other, shots}, {edited}, {other, edited}},
      {"a record of no group", {templ, group3}, {noGroup}, {templ, noGroup}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(to, join(c.target));
    WriteBytes(from, join(c.source));
    std::vector<int> all;
    for (std::size_t i = 1; i <= c.source.size(); ++i) all.push_back(static_cast<int>(i));
    FileErrorState = 0;
    EXPECT_EQ(CopyTestRecordsInto(from, all, to), static_cast<int>(all.size()));
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_TRUE(ReadBytes(to) == join(c.after));
    // Copied one group at a time, the same.
    records = all;
    start = join(c.target);
    EXPECT_TRUE(OneByOne() == join(c.after));
  }
}

// The disk fills up (here: the file size limit) within a piece: every record that still fits is
// copied, as one at a time, and the state says the disk is full.
TEST_F(RecordCopyTest, AFullDiskStopsAfterTheLastRecordThatFits) {
  const std::vector<int> twenty(records.begin(), records.begin() + 20);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 10 * kTest + kTest / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int copied = CopyTestRecordsInto(from, twenty, to);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(copied, 10);
  EXPECT_EQ(FileErrorState, FileState::ShortWrite);
  const Bytes file = ReadBytes(to);
  const Bytes source = ReadBytes(from);
  ASSERT_EQ(file.size(), 10 * kTest);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_TRUE(std::equal(file.begin() + i * kTest, file.begin() + (i + 1) * kTest,
                           source.begin() + (twenty[i] - 1) * kTest))
        << i;
}

TEST_F(RecordCopyTest, AKilledCopyLeavesWholeRecordsAndRunsAgainToTheSameEnd) {
  // Without the record of no group: the record it replaces takes its group, so even a copy that
  // ran through does not find it again.
  records.erase(std::find(records.begin(), records.end(), 77));
  const Bytes expected = OneByOne();
  std::vector<WriteStep> steps;
  // Every run starts from the same files: the target without the journal's room that an earlier
  // run kept.
  auto fresh = [&] {
    ForceDeleteFile(to);
    WriteBytes(to, start);
  };
  {
    fresh();
    KillAtStep count;
    ASSERT_EQ(CopyTestRecordsInto(from, records, to), 179);
    steps = count.kinds;
  }
  ASSERT_GT(steps.size(), 6u);
  std::set<Bytes> copies;  // the records of the source
  const Bytes source = ReadBytes(from);
  for (std::size_t r = 0; r < source.size() / kTest; ++r)
    copies.insert(Bytes(source.begin() + r * kTest, source.begin() + (r + 1) * kTest));
  for (int kill = 0; kill < static_cast<int>(steps.size()); ++kill) {
    for (bool half : {false, true}) {
      if (half && steps[static_cast<std::size_t>(kill)] != WriteStep::Write) continue;
      fresh();
      const pid_t child = ::fork();
      if (child == 0) {
        KillAtStep die(kill, half);
        CopyTestRecordsInto(from, records, to);
        ::_exit(1);  // not killed
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << kill;
      // Every whole record is the old one or one of the copy's, once the routines have opened
      // the file.
      FileSizeOf(to);
      const Bytes after = ReadBytes(to);
      for (std::size_t n = 0; n < after.size() / kTest; ++n) {
        auto at = [&](const Bytes& b) {
          return b.size() >= (n + 1) * kTest &&
                 std::equal(b.begin() + n * kTest, b.begin() + (n + 1) * kTest, after.begin() + n * kTest);
        };
        const bool ofTheCopy =
            copies.count(Bytes(after.begin() + n * kTest, after.begin() + (n + 1) * kTest)) > 0;
        EXPECT_TRUE(at(start) || ofTheCopy)
            << "step " << kill << (half ? " (half)" : "") << ": record " << n + 1;
      }
      KillAtStep fast;
      EXPECT_EQ(CopyTestRecordsInto(from, records, to), 179);
      EXPECT_TRUE(ReadBytes(to) == expected) << "step " << kill << (half ? " (half)" : "");
    }
  }
}

// Cuts the second journal that a copy writes after its first sector (512 bytes), as a power cut
// that keeps no more of it: every step after it fails. Flushes are counted done.
class CutSecondJournal : public WriteLayerHook {
 public:
  explicit CutSecondJournal(const std::string& journal) : journal_(journal) { SetWriteLayerHook(this); }
  ~CutSecondJournal() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    if (cut) return StepAction::Stop;
    if (step == WriteStep::Flush || step == WriteStep::FlushFolder) return StepAction::Skip;
    struct stat a {
    }, b{};
    // A journal's write, not the few bytes that spoil it.
    if (step == WriteStep::Write && offset == 0 && size > 512 && ::fstat(fd, &a) == 0 &&
        ::stat(journal_.c_str(), &b) == 0 && a.st_ino == b.st_ino && ++journals_ == 2) {
      cut = true;
      size = 512;
    }
    return StepAction::Do;
  }
  bool cut = false;

 private:
  std::string journal_;
  int journals_ = 0;
};

// A copy in two pieces over the same places, into a file whose records share their first
// sectors with the copied ones: the power goes while the second piece writes its journal over
// the first one's, and only its first sector reaches the disk. The next open keeps the first
// piece, which was reported done.
TEST_F(RecordCopyTest, APowerCutInTheNextPiecesJournalKeepsThePieceBeforeIt) {
  // Version v of group k: in every version the same header and the same first 1024 bytes.
  auto version = [](int k, int v) {
    Bytes b = BytesOf(*MakeTest("Lot " + std::to_string(k), 1, 0, k));
    for (std::size_t p = 1024; p < b.size(); ++p) b[p] = static_cast<std::uint8_t>(k + v * 51 + p / 3);
    return b;
  };
  Bytes target, source, firstPiece;
  for (int v : {1, 2})
    for (int k = 1; k <= 170; ++k) {
      const Bytes b = version(k, v);
      source.insert(source.end(), b.begin(), b.end());
    }
  for (int k = 1; k <= 170; ++k) {
    const Bytes b0 = version(k, 0), b1 = version(k, 1);
    target.insert(target.end(), b0.begin(), b0.end());
    firstPiece.insert(firstPiece.end(), b1.begin(), b1.end());
  }
  WriteBytes(to, target);
  WriteBytes(from, source);
  std::vector<int> all;
  for (int i = 1; i <= 340; ++i) all.push_back(i);
  std::size_t reported = 0;
  {
    CutSecondJournal power(JournalPathOf(to));
    EXPECT_EQ(CopyTestRecordsInto(from, all, to, [&](std::size_t done, std::size_t) { reported = done; }),
              170);
    EXPECT_TRUE(power.cut);
  }
  EXPECT_EQ(reported, 170u);
  FileErrorState = 0;
  EXPECT_EQ(FileSizeOf(to), static_cast<std::int64_t>(170 * kTest));  // opened: settled first
  EXPECT_FALSE(JournalPending(to));
  EXPECT_TRUE(ReadBytes(to) == firstPiece);
}

// A copy into a file holding other versions of 170 groups, with 3 new ones: its first piece
// replaces the 170 in place, its last one is an append. The power goes during the last piece's
// flush; the file keeps its new length, and of the appended sectors some are lost (zeros), in
// any order. The next open finds the first piece, reported done, and the 3 new groups whole or
// not at all.
TEST_F(RecordCopyTest, APowerCutInTheLastPieceAnAppendLeavesNoMixedRecord) {
  auto version = [](const std::string& name, int v, int fill) {
    return BytesOf(*MakeTest(name, 1, 0, fill + 100 * v));
  };
  Bytes target, source, firstPiece, appended;
  for (int k = 1; k <= 170; ++k) {
    const Bytes b0 = version("Lot " + std::to_string(k), 0, k),
                b1 = version("Lot " + std::to_string(k), 1, k);
    target.insert(target.end(), b0.begin(), b0.end());
    source.insert(source.end(), b1.begin(), b1.end());
  }
  firstPiece = source;
  for (int k = 1; k <= 3; ++k) {
    const Bytes b = version("New " + std::to_string(k), 1, k);
    source.insert(source.end(), b.begin(), b.end());
    appended.insert(appended.end(), b.begin(), b.end());
  }
  std::vector<int> all;
  for (int i = 1; i <= 173; ++i) all.push_back(i);
  WriteBytes(from, source);
  int flushes;
  {
    WriteBytes(to, target);
    PowerAtFlushOf count(to);
    ASSERT_EQ(CopyTestRecordsInto(from, all, to), 173);
    flushes = count.flushes;
  }
  struct Case {
    const char* what;
    std::function<bool(std::size_t k, std::size_t n)> lost;  // of the n appended sectors
  };
  const Case cases[] = {
      {"the first sector of each record lost", [](std::size_t k, std::size_t) { return k % 97 == 0; }},
      {"every other sector lost", [](std::size_t k, std::size_t) { return k % 2 == 1; }},
      {"the last sector lost", [](std::size_t k, std::size_t n) { return k + 1 == n; }},
      {"all but the first lost", [](std::size_t k, std::size_t) { return k > 0; }},
      {"none lost", [](std::size_t, std::size_t) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForceDeleteFile(to);
    WriteBytes(to, target);
    std::vector<std::int64_t> sectors;
    {
      PowerAtFlushOf power(to, flushes);
      EXPECT_EQ(CopyTestRecordsInto(from, all, to), 170);
      ASSERT_TRUE(power.cut);
      sectors = power.SectorsFrom(170 * kTest);
    }
    ASSERT_EQ(ReadBytes(to).size(), 173 * kTest);
    bool anyLost = false;
    for (std::size_t k = 0; k < sectors.size(); ++k) anyLost = anyLost || c.lost(k, sectors.size());
    LoseAppended(to, 170 * kTest, sectors, c.lost, [](std::size_t) { return std::int64_t{0}; });
    FileErrorState = 0;
    FileSizeOf(to);  // opened: settled first
    EXPECT_FALSE(JournalPending(to));
    Bytes expected = firstPiece;
    if (!anyLost) expected.insert(expected.end(), appended.begin(), appended.end());
    EXPECT_TRUE(ReadBytes(to) == expected);
    EXPECT_EQ(LastTestRecord(to), anyLost ? 170 : 173);
  }
}

}  // namespace
