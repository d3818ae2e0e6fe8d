// Old test file conversion: a hand-built file of the older format converted and compared field
// by field, the backup names, and failures that must leave the old file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "DurableWrites.h"
#include "Helpers.h"
#include "OldFileConversion.h"
#include "RecordFiles.h"
#include "records_fixtures.h"

namespace {

using namespace records_test;

// Sets every byte of the record to a pattern, so that areas the conversion must clear show.
template <typename R>
void Pattern(R& r, int seed) {
  // Byte i gets seed + 31 i + i / 256, cut to 8 bits. Because 31 is odd, each run of 256 bytes
  // holds every value once, and the i / 256 term shifts each run. A field copied from the wrong
  // offset is therefore unlikely to match.
  auto* p = reinterpret_cast<std::uint8_t*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
}

// An old record with recognisable values in its named fields.
std::unique_ptr<TOldTestRecord> OldRecord(int seed, const std::string& name, bool burst,
                                          std::uint8_t deleted) {
  // The pattern is applied first and the named fields are set afterwards. Everything not set here,
  // reserved areas included, keeps pattern bytes, which the conversion must either copy or clear.
  auto r = std::make_unique<TOldTestRecord>();
  Pattern(*r, seed);
  r->FileID.assign(kOldTestFileID);
  r->Deleted = deleted;
  r->TestName.assign(name);
  r->Group = static_cast<std::int16_t>(seed);
  r->MuzlToScr1 = 15.0;
  r->Baro = 29.92;
  r->TimeBase = 10;
  r->TestDate = EncodeDateTime(2009, 4, 1, 12, 30);
  r->ShotCount = 5;
  r->Operator.assign("Operator A");
  r->Note.assign("a note");
  r->TestBay.assign("Bay 2");
  r->Edited = true;
  // Only Measured[18] is set from `burst`, and the same flag chooses below whether the burst data
  // or the normal data are filled.
  for (int i = 0; i < 30; ++i) r->Measured[i] = false;
  r->Measured[18] = burst;
  r->Gun.FileID.assign(kGunFileID);
  r->Gun.Deleted = 0;
  r->Gun.GunName.assign("M1 Garand");
  r->Gun.HoleSize = 0.31;
  r->Gun.PressVoltB = 12345.5;
  r->Gun.FilterA = 3;
  r->Gun.FilterB = 4;
  r->Load.LoadName.assign("Load 1");
  r->Load.DragTable.assign("G7");
  r->Omitted[2] = true;
  // Values at the last indices of these arrays show whether each array is copied right to its end.
  r->ErrorFlags[31][417] = 1;
  r->RefSource[19] = 4;
  if (burst) {
    r->Burst.BurstChannels[0][419] = 12.5;
    r->Burst.BurstChannels[2][0] = 77.25;
    r->Burst.BurstWords[239] = 0xBEEF;
  } else {
    r->Normal.ShotTime[19] = 0.75;
    r->Normal.Channels[6][3] = 0.00123;
    r->Normal.RawPressA[399][19] = 32767;
    r->Normal.RawPressB[0][0] = 1234;
    r->Normal.FireTime[4] = 55;
    r->Normal.ThresholdTime[19] = 66;
  }
  return r;
}

template <typename F>
bool SameBytes(const F& a, const F& b) {
  // Compares the object representations, padding included. This also matches patterned floating
  // values whose bytes form a NaN, which == would reject.
  return std::memcmp(&a, &b, sizeof(F)) == 0;
}
template <typename F>
bool AllZero(const F& a) {
  // Neighbouring pattern bytes differ by 31 or 32, so the pattern never puts 0 in two adjacent
  // bytes. An all-zero area of two or more bytes must therefore have been cleared.
  const auto* p = reinterpret_cast<const std::uint8_t*>(&a);
  return std::all_of(p, p + sizeof(F), [](std::uint8_t b) { return b == 0; });
}

class ConversionTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The file holds a 20-character name, a burst record and a deleted record. oldBytes keeps the
    // file as written, so every failure path can be checked against it.
    records.push_back(OldRecord(1, "Twenty characters!!!", false, 0));
    records.push_back(OldRecord(2, "Burst test", true, 0));
    records.push_back(OldRecord(3, "Gone", false, kDeletedMark));
    WriteBytes(file, FileOf(records));
    oldBytes = ReadBytes(file);
  }
  void TearDown() override {
    // The hooks are local objects in the tests, so the pointer is cleared before they go out of
    // scope and before another test runs.
    SetWriteLayerHook(nullptr);
    RecordsTest::TearDown();
  }
  // The names are sorted so the comparisons do not depend on directory order.
  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string file = folder / "Tests.qln";
  std::vector<std::unique_ptr<TOldTestRecord>> records;
  Bytes oldBytes;
};

TEST_F(ConversionTest, EveryFieldLandsInTheCurrentLayout) {
  CurrentTest.TestName.assign("Open test");
  // The third argument lands in both gun filters, 6 here as the expected gun shows.
  ASSERT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 6), ConversionResult::Converted);
  EXPECT_EQ(FileErrorState, 0);
  // The backup keeps the old bytes exactly, and no other file is left in the folder.
  EXPECT_EQ(ReadBytes(folder / "Tests.qlb"), oldBytes);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Tests.qlb", "Tests.qln"}));
  EXPECT_EQ(CurrentTest.TestName.text(), "Open test");  // a buffer of its own

  const Bytes converted = ReadBytes(file);
  // The deleted record is converted too: three records in, three out.
  ASSERT_EQ(converted.size(), 3 * kTestRecordSize);
  for (std::size_t j = 0; j < records.size(); ++j) {
    const TOldTestRecord& o = *records[j];
    TTestRecord n;
    RecordFromBytes(n, converted.data() + j * kTestRecordSize);
    SCOPED_TRACE("record " + std::to_string(j + 1));
    EXPECT_EQ(n.FileID.text(), "TestQLNP11");
    EXPECT_EQ(n.Deleted, o.Deleted);
    EXPECT_EQ(n.TestName.text(), o.TestName.text());
    // The name field grows to 30 characters, and the 10 after the old 20 are spaces.
    EXPECT_EQ(std::string(n.TestName.chars + 20, 10), std::string(10, ' '));
    EXPECT_EQ(n.Group.get(), o.Group.get());
    EXPECT_TRUE(SameBytes(n.MuzlToScr1, o.MuzlToScr1) && SameBytes(n.Scr1ToScr3, o.Scr1ToScr3) &&
                SameBytes(n.Reserved61, o.Reserved61) && SameBytes(n.MuzlToTrgt, o.MuzlToTrgt) &&
                SameBytes(n.TrgtSize, o.TrgtSize) && SameBytes(n.Temp, o.Temp) &&
                SameBytes(n.Humid, o.Humid) && SameBytes(n.Alt, o.Alt) && SameBytes(n.Baro, o.Baro) &&
                SameBytes(n.Reserved117, o.Reserved117) && SameBytes(n.Reserved125, o.Reserved125));
    EXPECT_EQ(n.TimeBase.get(), 10);
    EXPECT_EQ(n.TestDate.get(), o.TestDate.get());
    EXPECT_EQ(n.ShotCount.get(), 5);
    // Reserved143, Reserved529 and Reserved15213 start out with pattern bytes, so all zero shows
    // the conversion cleared them. The other reserved areas are copied as they were.
    EXPECT_TRUE(AllZero(n.Reserved143));
    EXPECT_TRUE(SameBytes(n.Reserved159, o.Reserved159) && SameBytes(n.Reserved167, o.Reserved167));
    EXPECT_TRUE(SameBytes(n.Operator, o.Operator) && SameBytes(n.Note, o.Note) &&
                SameBytes(n.TestBay, o.TestBay));
    EXPECT_TRUE(SameBytes(n.Reserved476, o.Reserved476) && SameBytes(n.Reserved484, o.Reserved484) &&
                SameBytes(n.Edited, o.Edited) && SameBytes(n.Reserved488, o.Reserved488));
    EXPECT_TRUE(SameBytes(n.Equipment, o.Equipment) && SameBytes(n.Measured, o.Measured));
    EXPECT_TRUE(AllZero(n.Reserved529));
    // The gun: copied but for the filters and its reserved areas.
    TGunRecord expectedGun = o.Gun;
    // The expected gun is the old gun with both filters set to the conversion's argument and two
    // reserved areas cleared.
    expectedGun.FilterA = expectedGun.FilterB = 6;
    std::memset(expectedGun.Reserved268, 0, sizeof expectedGun.Reserved268);
    std::memset(expectedGun.Reserved298, 0, sizeof expectedGun.Reserved298);
    EXPECT_TRUE(SameBytes(n.Gun, expectedGun));
    EXPECT_EQ(n.Gun.GunName.text(), "M1 Garand");
    EXPECT_EQ(n.Gun.PressVoltB.get(), 12345.5);
    TLoadRecord expectedLoad = o.Load;
    std::memset(expectedLoad.Reserved407, 0, sizeof expectedLoad.Reserved407);
    EXPECT_TRUE(SameBytes(n.Load, expectedLoad));
    EXPECT_TRUE(SameBytes(n.Omitted, o.Omitted) && SameBytes(n.ErrorFlags, o.ErrorFlags));
    EXPECT_TRUE(AllZero(n.Reserved15213));
    EXPECT_TRUE(SameBytes(n.RefSource, o.RefSource) && n.Reserved15277 == o.Reserved15277);
    // Each record is compared only on the data area its kind fills.
    if (o.IsBurst()) {
      EXPECT_TRUE(SameBytes(n.Burst.BurstChannels, o.Burst.BurstChannels));
      EXPECT_TRUE(SameBytes(n.Burst.BurstWords, o.Burst.BurstWords));
      EXPECT_EQ(n.Burst.BurstChannels[0][419].get(), 12.5);
      EXPECT_EQ(n.Burst.BurstWords[239].get(), 0xBEEF);
    } else {
      EXPECT_TRUE(SameBytes(n.Normal.ShotTime, o.Normal.ShotTime) &&
                  SameBytes(n.Normal.Channels, o.Normal.Channels));
      EXPECT_TRUE(SameBytes(n.Normal.RawPressA, o.Normal.RawPressA) &&
                  SameBytes(n.Normal.RawPressB, o.Normal.RawPressB));
      EXPECT_TRUE(SameBytes(n.Normal.FireTime, o.Normal.FireTime) &&
                  SameBytes(n.Normal.ThresholdTime, o.Normal.ThresholdTime));
      EXPECT_EQ(n.Normal.RawPressA[399][19].get(), 32767);
    }
  }
  // The converted file is an ordinary test file now; the deleted record stays deleted.
  EXPECT_EQ(ReadFileID(file), "TestQLNP11");
  EXPECT_EQ(LastTestRecord(file), 2);
  // Byte 11 of each record holds the deleted mark, and the name starts at byte 13 and runs 20
  // characters. This lets the raw file be checked without the record type.
  EXPECT_EQ(converted[2 * kTestRecordSize + 11], kDeletedMark);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(converted.data()) + 13, 20), "Twenty characters!!!");
}

TEST_F(ConversionTest, BackupNamesTakeTheFirstFreeNumber) {
  // With Tests.qlb free, the plain name is used. Once both Tests.qlb and Tests-1.qlb exist, the
  // next number, 2, is chosen.
  EXPECT_EQ(OldTestFileBackupName(file), folder / "Tests.qlb");
  WriteBytes(folder / "Tests.qlb", {1});
  WriteBytes(folder / "Tests-1.qlb", {1});
  EXPECT_EQ(OldTestFileBackupName(file), folder / "Tests-2.qlb");
  // An upper-case .QLN is recognised, and the backup gets a lower-case .qlb on the same stem. Any
  // other extension, or the bare name qln, gives an empty name.
  EXPECT_EQ(OldTestFileBackupName(folder / "UPPER.QLN"), folder / "UPPER.qlb");
  EXPECT_EQ(OldTestFileBackupName(folder / "Tests.dat"), "");
  EXPECT_EQ(OldTestFileBackupName("qln"), "");
}

TEST_F(ConversionTest, FailuresLeaveTheOldFileAndNoNewOne) {
  // No backup name: nothing happens.
  EXPECT_EQ(ConvertOldTestFile(file, "", 1), ConversionResult::RenameFailed);
  // A backup name taken since it was chosen is never replaced.
  WriteBytes(folder / "Tests.qlb", {9, 9, 9});
  // The existing backup's bytes and the old file are both left untouched.
  EXPECT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 1), ConversionResult::RenameFailed);
  EXPECT_EQ(ReadBytes(folder / "Tests.qlb"), (Bytes{9, 9, 9}));
  EXPECT_EQ(ReadBytes(file), oldBytes);
  // The backup is removed so the later cases start with the backup name free.
  std::filesystem::remove(folder / "Tests.qlb");

  // A write that fails half-way through the second record, a flush that fails.
  struct Hook : WriteLayerHook {
    int writes = 0;
    bool tear = true;
    // Counts Write steps. With tear on, the second write goes ahead with only half its bytes. With
    // tear off, every Flush is refused.
    StepAction Before(WriteStep step, int, std::int64_t, std::size_t& size) override {
      if (step == WriteStep::Write && ++writes == 2 && tear) {
        size /= 2;
        return StepAction::Do;
      }
      if (step == WriteStep::Flush && !tear) return StepAction::Stop;
      return StepAction::Do;
    }
  };
  for (bool tear : {true, false}) {
    Hook hook;
    hook.tear = tear;
    SetWriteLayerHook(&hook);
    // Either failure must roll everything back: no backup, no temporary file, the old bytes
    // unchanged, and FileErrorState set.
    EXPECT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 1), ConversionResult::ConversionFailed);
    SetWriteLayerHook(nullptr);
    EXPECT_NE(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), oldBytes);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Tests.qln"}) << "tear " << tear;
  }

  // Another file takes the old name once the backup name is given: it is not replaced, the old
  // records stay in the backup, and no converted file is left anywhere.
  struct Intruder : WriteLayerHook {
    std::string file;
    bool done = false;
    // At the first FlushFolder step another file is moved onto the old name, once only. The rename
    // replaces the entry in a single step.
    StepAction Before(WriteStep step, int, std::int64_t, std::size_t&) override {
      if (step == WriteStep::FlushFolder && !done) {
        done = true;
        WriteBytes(file + ".other", {4, 2});
        std::filesystem::rename(file + ".other", file);
      }
      return StepAction::Do;
    }
  } intruder;
  intruder.file = file;
  SetWriteLayerHook(&intruder);
  EXPECT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 1), ConversionResult::ConversionFailed);
  SetWriteLayerHook(nullptr);
  // The intruding file survives under the name, the backup still holds the old records, and the
  // conversion's own output is gone.
  EXPECT_EQ(ReadBytes(file), (Bytes{4, 2}));
  EXPECT_EQ(ReadBytes(folder / "Tests.qlb"), oldBytes);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Tests.qlb", "Tests.qln"}));
}

// A test file that is a symbolic link: the file it names is converted where it lies, and the
// name stays a link to it.
TEST_F(ConversionTest, ALinkStaysALinkToTheConvertedFile) {
  // The real file lives in a subfolder and is reached only through the link at the usual name.
  const std::filesystem::path target = std::filesystem::path(folder.path()) / "archive" / "Real.qln";
  std::filesystem::create_directory(target.parent_path());
  std::filesystem::rename(file, target);
  std::filesystem::create_symlink(target, file);
  ASSERT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 6), ConversionResult::Converted);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), target);
  const Bytes converted = ReadBytes(target);
  ASSERT_EQ(converted.size(), 3 * kTestRecordSize);
  EXPECT_EQ(ReadFileID(file), kTestFileID);
  EXPECT_EQ(ReadBytes(folder / "Tests.qlb"), oldBytes);
  // The backup sits beside the link, not beside the target, and nothing else appears in archive.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Tests.qlb", "Tests.qln", "archive"}));
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
    beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"Real.qln"});
}

// The old file ends before its last record (cut by other means once counted): a read error.
TEST_F(ConversionTest, AShortReadOfTheOldFileIsAReadError) {
  // On the first progress report, with done 0, the file is cut to one old record plus 100 bytes,
  // so the second record can only be read short.
  EXPECT_EQ(ConvertOldTestFile(file, folder / "Tests.qlb", 1,
                               [&](int done, int) {
                                 if (done == 0) {
                                   ASSERT_EQ(::truncate(file.c_str(), kOldTestRecordSize + 100), 0);
                                 }
                               }),
            ConversionResult::ConversionFailed);
  // The failure is reported as a short read, and neither a backup nor a partial file remains.
  EXPECT_EQ(FileErrorState, FileState::ShortRead);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Tests.qln"});
}

// Ends the process (as a kill would) before the write layer's step `killAt` (1-based), counting
// the steps; 0 never. With refuseLink the file system gives no second names.
struct KillAtStep : WriteLayerHook {
  int steps = 0;
  int killAt = 0;
  bool refuseLink = false;
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t&) override {
    // _exit skips destructors and exit handlers, so no cleanup the conversion would do on its way
    // out runs. Status 0 marks a run stopped by the hook.
    if (++steps == killAt) ::_exit(0);
    // Refusing Link makes the conversion copy the old file to the backup instead of adding a
    // second name.
    return step == WriteStep::Link && refuseLink ? StepAction::Stop : StepAction::Do;
  }
};

TEST_F(ConversionTest, AKillAfterAnyStepLeavesTheOldOrTheNewFileUnderTheName) {
  const std::string backup = folder / "Tests.qlb";
  // Resets the folder to just the old file before each run.
  auto onlyTheOldFile = [&] {
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    WriteBytes(file, oldBytes);
  };
  // The backup as a second name of the old file, or as a copy where the folder gives none.
  for (bool refuseLink : {false, true}) {
    SCOPED_TRACE(refuseLink ? "backup copied" : "backup linked");
    onlyTheOldFile();
    KillAtStep count;
    count.refuseLink = refuseLink;
    SetWriteLayerHook(&count);
    // A first run with killAt 0 is never interrupted. It counts the steps and records the
    // converted bytes to compare against.
    ASSERT_EQ(ConvertOldTestFile(file, backup, 1), ConversionResult::Converted);
    SetWriteLayerHook(nullptr);
    const Bytes converted = ReadBytes(file);
    EXPECT_EQ(ReadBytes(backup), oldBytes);
    ASSERT_GT(count.steps, 4);

    int sawOld = 0, sawNew = 0;
    for (int k = 1; k <= count.steps; ++k) {
      SCOPED_TRACE("killed before step " + std::to_string(k));
      onlyTheOldFile();
      // Each kill point runs in a child process, because the hook ends the process it runs in.
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        KillAtStep kill;
        kill.killAt = k;
        kill.refuseLink = refuseLink;
        SetWriteLayerHook(&kill);
        // Reaching the line after the conversion means the hook never fired. Exit status 1 then
        // fails the check in the parent.
        ConvertOldTestFile(file, backup, 1);
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // Status 0 shows that the child died at the hook before step k.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      const Bytes now = ReadBytes(file);
      // At every kill point the name holds either the whole old file or the whole converted file,
      // never a mix.
      ASSERT_TRUE(now == oldBytes || now == converted);
      if (now == converted) {
        ++sawNew;
        // Once the new file is under the name, the backup already holds the old bytes.
        EXPECT_EQ(ReadBytes(backup), oldBytes);
        continue;
      }
      ++sawOld;
      // The next conversion takes away what the killed one left and converts the file.
      ASSERT_EQ(ConvertOldTestFile(file, OldTestFileBackupName(file), 1), ConversionResult::Converted);
      EXPECT_EQ(ReadBytes(file), converted);
      for (const std::string& name : FolderNames())
        EXPECT_TRUE(name == "Tests.qln" || name == "Tests.qlb" || name == "Tests-1.qlb") << name;
    }
    // Both outcomes must occur: early kills keep the old file, and late ones leave the new file.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
  }
}

TEST_F(ConversionTest, OnlyLeftoversThatNoConversionHoldsAreRemoved) {
  // Leftovers are named file + ".cnv-" + six characters. The three other names differ in suffix
  // length, stem or a further extension, and must be kept.
  const std::string left = file + ".cnv-Ab12Cd", held = file + ".cnv-Xy34Zw";
  const std::vector<std::string> others = {file + ".cnv-short", folder / "Other.qln.cnv-Ab12Cd",
                                           file + ".cnv-Ab12Cd.keep"};
  for (const std::string& name : others) WriteBytes(name, {1});
  WriteBytes(left, {1});
  WriteBytes(held, {1});
  // An exclusive non-blocking flock marks this leftover as held by a running conversion, so the
  // removal must skip it.
  int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  RemoveConversionLeftovers(file);
  ::close(fd);
  EXPECT_FALSE(FileExists(left));
  EXPECT_TRUE(FileExists(held));
  for (const std::string& name : others) EXPECT_TRUE(FileExists(name)) << name;
  EXPECT_EQ(ReadBytes(file), oldBytes);
}

}  // namespace
