// Test, gun and load files: appends, searches, renames, group numbers, locked files, old-format
// files and the file helpers. Files are built from raw bytes, not with the routines under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "RecordFiles.h"
#include "RecordFixtures.h"

namespace {

using namespace record_fixtures;

// Size in bytes of one test record; record n of a file starts at byte (n - 1) * kTest, which is
// how the checks below find a record's bytes.
constexpr std::size_t kTest = kTestRecordSize;

// Writes test records built from (name, group, deleted) as a test file.
struct T {
  std::string name;
  int group;
  // Zero by default, so a record is live unless given kDeletedMark; the tests show that searches,
  // appends and LastTestRecord skip deleted records.
  std::uint8_t deleted = 0;
};
// Concatenates the records in the order given, so record n of the file is records[n - 1].
void WriteTestFile(const std::string& file, const std::vector<T>& records) {
  Bytes out;
  for (const T& t : records) {
    Bytes b = BytesOf(*MakeTest(t.name, t.group, t.deleted));
    out.insert(out.end(), b.begin(), b.end());
  }
  WriteBytes(file, out);
}

// Another process holding a lock on the file until Release (or the end of the scope).
class LockHolder {
 public:
  // Forks a child that opens the file and takes flock(operation) on its own descriptor, so the
  // lock conflicts with the routines' own opens. Two pipes order the handshake: the child reports
  // 'y' or 'n' on ready and then blocks on release. The constructor returns only after that
  // report, so the lock is in place before the test goes on.
  LockHolder(const std::string& file, int operation) {
    int ready[2], release[2];
    // On failure pid_ stays -1, so Release and the destructor do nothing.
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    // The child closes the parent's ends, so it sees end of file on release as soon as the parent
    // closes release[1].
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Read-only is enough even for LOCK_EX, because flock does not depend on the open mode.
      int fd = ::open(file.c_str(), O_RDONLY);
      char ok = (fd >= 0 && ::flock(fd, operation) == 0) ? 'y' : 'n';
      // If the report cannot be sent, the child exits and its lock goes with it; the parent then
      // reads end of file and keeps 'n'.
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char c;
      // Waits until the parent closes its end (read returns 0). Only a read cut short by a signal
      // is retried.
      while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    // Kept open on purpose: closing it is what ends the child.
    release_ = release[1];
    // Starts as 'n', so a child that died before reporting counts as a failed lock.
    char ok = 'n';
    while (::read(ready[0], &ok, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    EXPECT_EQ(ok, 'y') << "the child could not lock " << file;
  }
  // Ends the child at the end of the scope if the test did not release it earlier.
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Ends the child; its lock goes with it.
  void Release() {
    // Covers a failed setup and a second call, so Release may run early and again from the
    // destructor.
    if (pid_ <= 0) return;
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// The exact text of the error box shown when the file cannot be opened. The tests compare it
// whole, line break included.
std::string OpenBoxText(const std::string& file) {
  return "Unable to open file " + file + "\r\nError No: 0029";
}

// ---------------------------------------------------------------------------------------------
// Appends and record counts

TEST_F(RecordFileTest, AppendToHeaderOnlyFileWritesRecordOne) {
  std::string file = (folder / "test.qln");
  WriteBytes(file, BytesOf(*MakeTestFileHeader()));
  Settings.TestFile = file;
  CurrentTest = *MakeTest("Alpha", 1);

  // The header record alone counts as no live record.
  EXPECT_EQ(LastTestRecord(file), 0);
  EXPECT_FALSE(FindTestRecord(file, " ", 0));  // the header's blank name is deleted
  EXPECT_FALSE(FindTestRecord(file, "Alpha", -1));
  // No test named Alpha exists yet in Settings.TestFile, so the first group is 1.
  EXPECT_EQ(NextGroupNumber(), 1);
  EXPECT_EQ(FileErrorState, 0);

  // Record 0 asks for an append; FoundRecord then holds the record written.
  ASSERT_TRUE(WriteTestRecord(file, 0)) << FileErrorState;
  EXPECT_EQ(FoundRecord, 1);
  // The append goes over the header record, so the file ends up as exactly the new record.
  EXPECT_TRUE(ReadBytes(file) == BytesOf(CurrentTest));
  // Alpha group 1 now exists, so the next group is one above it.
  EXPECT_EQ(NextGroupNumber(), 2);
}

TEST_F(RecordFileTest, FileCreatedByAnAppendHoldsOneRecord) {
  std::string created = (folder / "created.qln");
  CreateDataFile(created);
  EXPECT_EQ(ReadBytes(created), (Bytes{0x05, 0x0A}));
  // Two bytes are too few for an ID, so none is read.
  EXPECT_EQ(ReadFileID(created), "");

  // A first write on a missing file creates it that way and then covers the two bytes.
  std::string tests = (folder / "tests.qln");
  CurrentTest = *MakeTest("Alpha", 1);
  ASSERT_TRUE(WriteTestRecord(tests, 0)) << FileErrorState;
  EXPECT_EQ(FoundRecord, 1);
  EXPECT_TRUE(ReadBytes(tests) == BytesOf(CurrentTest));

  std::string guns = (folder / "guns.qln");
  CurrentGun = *MakeGun("M70");
  ASSERT_TRUE(WriteGunRecord(guns, 0));
  // The file did not exist; after the append it is exactly the one gun record.
  EXPECT_EQ(ReadBytes(guns), BytesOf(CurrentGun));

  // The same for a file that CreateDataFile made.
  CurrentLoad = *MakeLoad("L1");
  // The two bytes that CreateDataFile wrote hold no record, so the load becomes record 1 and
  // covers them.
  ASSERT_TRUE(WriteLoadRecord(created, 0));
  EXPECT_EQ(ReadBytes(created), BytesOf(CurrentLoad));
}

TEST_F(RecordFileTest, PartialTailIsIgnored) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Alpha", 1}, {"Beta", 1}});
  Bytes content = ReadBytes(file);
  content.resize(content.size() + 1000, 0);  // a record cut short: live by its zero bytes
  WriteBytes(file, content);

  // Only whole records count: two records plus a partial tail still give 2.
  EXPECT_EQ(LastTestRecord(file), 2);
  CurrentTest = *MakeTest("Kept", 9);
  Bytes before = BytesOf(CurrentTest);
  EXPECT_FALSE(ReadTestRecord(file, 3));
  EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
  // A failed read leaves the working copy CurrentTest as it was.
  EXPECT_TRUE(BytesOf(CurrentTest) == before);
  EXPECT_FALSE(IsTestRecordLive(file, 3));

  FileErrorState = 0;
  ASSERT_TRUE(WriteTestRecord(file, 0));
  // The append takes record 3, over the partial tail, and makes it whole: the file is then exactly
  // three records.
  EXPECT_EQ(FoundRecord, 3);
  EXPECT_EQ(ReadBytes(file).size(), 3 * kTest);
}

TEST_F(RecordFileTest, AppendGoesAfterTheLastLiveRecord) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"A", 1}, {"B", 1}, {"C", 1, kDeletedMark}, {"D", 1, kDeletedMark}});
  // The two deleted records at the end do not count, so the last live record is 2.
  EXPECT_EQ(LastTestRecord(file), 2);
  CurrentTest = *MakeTest("E", 1);
  ASSERT_TRUE(WriteTestRecord(file, 0));
  // The append reuses the first slot after the last live record, writing over deleted C and
  // leaving deleted D at 4.
  EXPECT_EQ(FoundRecord, 3);
  Bytes content = ReadBytes(file);
  EXPECT_EQ(content.size(), 4 * kTest);
  EXPECT_EQ(NameInFile(content, 3), "E");
  EXPECT_EQ(NameInFile(content, 4), "D");

  // A record number past the end extends the file.
  ASSERT_TRUE(WriteTestRecord(file, 6));
  EXPECT_EQ(ReadBytes(file).size(), 6 * kTest);
}

TEST_F(RecordFileTest, CountsAndOffsetsHoldPastFourGigabytes) {
  std::string file = (folder / "big.qln");
  WriteBytes(file, BytesOf(*MakeTestFileHeader()));
  // This is 5 GiB, past any 32-bit offset. Truncate extends the file sparsely, so little disk is
  // used.
  const std::int64_t size = std::int64_t{5} << 30;  // sparse
  ASSERT_EQ(TruncateFile(file, size), 0);
  EXPECT_EQ(FileSizeOf(file), size);
  // The last whole record is the file size divided by the record size, rounded down. It starts
  // beyond 4 GiB, so the write, count and read below all depend on 64-bit offsets.
  const int last = static_cast<int>(size / static_cast<std::int64_t>(kTest));  // 108771

  CurrentTest = *MakeTest("Far", 2);
  Bytes far = BytesOf(CurrentTest);
  ASSERT_TRUE(WriteTestRecord(file, last)) << FileErrorState;
  EXPECT_EQ(LastTestRecord(file), last);
  // Blanks the working copy, so the read below is seen to fill it.
  CurrentTest = *MakeTest("", 0);
  ASSERT_TRUE(ReadTestRecord(file, last)) << FileErrorState;
  EXPECT_TRUE(BytesOf(CurrentTest) == far);
  // One past the last record does not exist.
  EXPECT_FALSE(ReadTestRecord(file, last + 1));
  EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST_F(RecordFileTest, FindAndExistsMatchNameAndGroup) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {
                          {"Alpha", 0},                // 1: the template
                          {" alpha ", 2},              // 2
                          {"ALPHA", 5, kDeletedMark},  // 3: deleted
                          {"Beta\r\n", 1},             // 4: control characters trim too
                          {"alpha", 3},                // 5
                          {"Tmpl", 0},                 // 6: a template only
                      });
  struct Case {
    const char* name;
    int group;
    int found;  // FindTestRecord's FoundRecord, 0 = not found
    bool exists;
  };
  // Names match case-insensitively and trimmed, and deleted records never match. A group of 0
  // finds the template, and a positive group finds that group. With -1 and -7, find returns the
  // first test group (records 2 and 4), never the template. TestRecordExists also counts a
  // template-only name for -2 and -30000, but not for -1.
  const Case cases[] = {
      {"ALPHA", 0, 1, true}, {"alpha", -1, 2, true},    {"  Alpha", 3, 5, true}, {"Alpha", 5, 0, false},
      {"beta", -7, 4, true}, {"Gamma", -1, 0, false},   {"Tmpl", -1, 0, false},  {"Tmpl", -2, 0, true},
      {"Tmpl", 0, 6, true},  {"tmpl", -30000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.group));
    // Set to 99 first: a failed find must reset it to 0, and TestRecordExists must leave it alone.
    FoundRecord = 99;
    EXPECT_EQ(FindTestRecord(file, c.name, c.group), c.found > 0);
    EXPECT_EQ(FoundRecord, c.found);
    FoundRecord = 99;
    EXPECT_EQ(TestRecordExists(file, c.name, c.group), c.exists);
    EXPECT_EQ(FoundRecord, 99);
  }
  EXPECT_EQ(FileErrorState, 0);
}

TEST_F(RecordFileTest, GunAndLoadSearchesAndLastRecords) {
  std::string guns = (folder / "guns.qln");
  auto g1 = MakeGun("M70 ");
  auto g2 = MakeGun("AR-15", kDeletedMark);
  auto g3 = MakeGun("ar-15");
  auto g4 = MakeGun("old", kDeletedMark);
  WriteBytes(guns, FileOf<TGunRecord>({g1.get(), g2.get(), g3.get(), g4.get()}));
  EXPECT_TRUE(FindGunRecord(guns, "AR-15"));
  // Record 2 matches the name but is deleted, so the live match is record 3.
  EXPECT_EQ(FoundRecord, 3);
  // NameHeader holds the name as stored, not as searched.
  EXPECT_EQ(NameHeader.Name.text(), "ar-15");
  EXPECT_TRUE(FindGunRecord(guns, "m70"));
  EXPECT_EQ(FoundRecord, 1);
  EXPECT_FALSE(FindGunRecord(guns, "old"));
  // The deleted record 4 at the end does not count.
  EXPECT_EQ(LastGunRecord(guns), 3);

  std::string loads = (folder / "loads.qln");
  auto l1 = MakeLoad("L1");
  auto l2 = MakeLoad("L2");
  WriteBytes(loads, FileOf<TLoadRecord>({l1.get(), l2.get()}));
  EXPECT_TRUE(FindLoadRecord(loads, "l2"));
  EXPECT_EQ(FoundRecord, 2);
  EXPECT_EQ(LastLoadRecord(loads), 2);
  EXPECT_EQ(FileErrorState, 0);
}

TEST_F(RecordFileTest, SearchFailuresSetTheirStates) {
  std::string missing = (folder / "missing.qln");
  std::string empty = (folder / "empty.qln");
  WriteBytes(empty, {0x05, 0x0A});
  std::string guns = (folder / "guns.qln");
  WriteBytes(guns, BytesOf(*MakeGun("M70")));
  std::string tests = (folder / "tests.qln");
  WriteTestFile(tests, {{"M70", 1}});

  struct Case {
    const char* what;
    std::function<bool()> call;
    int state;
  };
  // A find in a missing file fails with no error state, while TestRecordExists on the same file
  // reports NoSuchRecord.
  const Case cases[] = {
      {"find in a missing file", [&] { return FindTestRecord(missing, "A", 1); }, 0},
      {"find in an empty file", [&] { return FindTestRecord(empty, "A", 1); }, FileState::NoSuchRecord},
      {"exists in a missing file", [&] { return TestRecordExists(missing, "A", 1); },
       FileState::NoSuchRecord},
      {"find a test in a gun file", [&] { return FindTestRecord(guns, "M70", 1); }, FileState::NoSuchRecord},
      {"find a gun in a test file", [&] { return FindGunRecord(tests, "M70"); }, FileState::InvalidFormat},
      {"rename in a missing file", [&] { return RenameTestRecords(missing, "A", "B", 1, 1); },
       FileState::NoSuchRecord},
      {"read a gun from a missing file", [&] { return ReadGunRecord(missing, 1); }, FileState::NoSuchRecord},
      {"live in an empty file", [&] { return IsTestRecordLive(empty, 1); }, FileState::NoSuchRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileErrorState = 0;
    FoundRecord = 5;
    EXPECT_FALSE(c.call());
    EXPECT_EQ(FileErrorState, c.state);
  }
  EXPECT_EQ(LastTestRecord(missing), 0);
  EXPECT_EQ(ReadFileID(missing), "");
  // None of these failures shows a message box.
  EXPECT_TRUE(ui.shown.empty());
}

// ---------------------------------------------------------------------------------------------
// Renames and group numbers

TEST_F(RecordFileTest, RenameModes) {
  const std::vector<T> records = {
      {"Old", 0},                // 1: template
      {"old", 1},                // 2
      {" OLD", 2},               // 3
      {"Other", 1},              // 4
      {"Old", 3, kDeletedMark},  // 5: deleted
      {"Old", 1},                // 6: a second group 1
  };
  struct Case {
    int mode;
    int group;
    bool result;
    std::vector<int> renamed;
  };
  // Mode 1 renames only the first live record of the group, and a group with no match returns
  // false. Mode 2 with group 0 renames every test group but not the template. Mode 3 renames the
  // template too. Deleted record 5 is never renamed.
  const Case cases[] = {
      {1, 1, true, {2}},  // the first match only
      {1, 2, true, {3}},          {1, 7, false, {}},
      {2, 0, true, {2, 3, 6}},     // every test group, never the template
      {3, 0, true, {1, 2, 3, 6}},  // the template too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " group " + std::to_string(c.group));
    std::string file = (folder / "test.qln");
    WriteTestFile(file, records);
    Bytes before = ReadBytes(file);
    FileErrorState = 0;
    // The old name is matched trimmed and without case. The new name is stored trimmed, as "New
    // Name".
    EXPECT_EQ(RenameTestRecords(file, "OLD ", "  New Name  ", c.group, c.mode), c.result);
    EXPECT_EQ(FileErrorState, 0);
    Bytes after = ReadBytes(file);
    ASSERT_EQ(after.size(), before.size());
    for (int n = 1; n <= 6; ++n) {
      bool renamed = std::find(c.renamed.begin(), c.renamed.end(), n) != c.renamed.end();
      EXPECT_EQ(NameInFile(after, n), renamed ? "New Name" : NameInFile(before, n)) << "record " << n;
      // Only the name changes: the rest of the header and the record stay as they were.
      const std::size_t at = (n - 1) * kTest;
      EXPECT_TRUE(std::equal(after.begin() + at + 43, after.begin() + at + kTest, before.begin() + at + 43));
    }
  }
}

TEST_F(RecordFileTest, RenameCutsTheNameToThirtyCharacters) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Old", 1}});
  // 35 characters in, 30 stored.
  ASSERT_TRUE(RenameTestRecords(file, "old", std::string(35, 'x'), 1, 1));
  EXPECT_EQ(NameInFile(ReadBytes(file), 1), std::string(30, 'x'));
  // After the rename, TestHeader holds the renamed record's header.
  EXPECT_EQ(TestHeader.Group.get(), 1);
}

TEST_F(RecordFileTest, NextGroupNumberFollowsTheLargestGroupOfTheName) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Alpha", 0},
                       {"alpha ", 4},
                       {"ALPHA", 9, kDeletedMark},
                       {"Beta", 7},
                       {"Tmpl", 0},
                       {"Near", 32766},
                       {"Full", 32767},
                       {"Full", 12}});
  // NextGroupNumber searches Settings.TestFile for the name held in CurrentTest.TestName.
  Settings.TestFile = file;
  struct Case {
    const char* name;
    int next;
    int state;
  };
  // Alpha's deleted group 9 does not count, so the result is 4 + 1 = 5. A name with only a
  // template, or no record at all, starts at 1.
  const Case cases[] = {
      {" ALPHA", 5, 0},
      {"beta", 8, 0},
      {"Tmpl", 1, 0},
      {"Gamma", 1, 0},
      {"Near", 32767, 0},
      // The 16-bit group field has no room for 32768: no group number, as for an unreadable file.
      {"Full", 0, FileState::OutOfRange},
  };
  for (const Case& c : cases) {
    FileErrorState = 0;
    CurrentTest.TestName.assign(c.name);
    EXPECT_EQ(NextGroupNumber(), c.next) << c.name;
    EXPECT_EQ(FileErrorState, c.state) << c.name;
  }
  FileErrorState = 0;
  Settings.TestFile = (folder / "missing.qln");
  // A missing file is no error: the first group is 1.
  EXPECT_EQ(NextGroupNumber(), 1);
  EXPECT_EQ(FileErrorState, 0);
}

// ---------------------------------------------------------------------------------------------
// Locked files

TEST_F(RecordFileTest, LockedFileAndAbortLeaveTheFileUntouched) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Alpha", 1}});
  const Bytes before = ReadBytes(file);
  CurrentTest = *MakeTest("Beta", 1);
  {
    // Another program writing: nobody may read.
    LockHolder writer(file, LOCK_EX);
    ui.answers = {MsgResult::Abort};
    FoundRecord = 7;  // left from an earlier search: a caller may write to it next
    EXPECT_FALSE(FindTestRecord(file, "Alpha", 1));
    EXPECT_EQ(FileErrorState, FileState::CantOpen);
    // The failed find clears the stale record number.
    EXPECT_EQ(FoundRecord, 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, OpenBoxText(file));
    EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
    // The box offers Abort and Retry; the scripted Abort ends the wait.
    EXPECT_EQ(ui.shown[0].buttons, MsgButtons::AbortRetry);
    // The event pump ran while the box was up.
    EXPECT_GT(ui.pumps, 0);
  }
  {
    // Another program reading: an append cannot even find its place, and writes nothing.
    LockHolder reader(file, LOCK_SH);
    ui.answers = {MsgResult::Abort};
    FileErrorState = 0;
    FoundRecord = 0;
    EXPECT_FALSE(WriteTestRecord(file, 0));
    EXPECT_EQ(FileErrorState, FileState::CantOpen);
    EXPECT_EQ(FoundRecord, 0);
    // A second box, answered Abort again.
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_TRUE(ReadBytes(file) == before);

    // Readers share the file.
    FileErrorState = 0;
    // A shared lock lets a reading open through with no box.
    EXPECT_TRUE(FindTestRecord(file, "Alpha", 1));
    EXPECT_EQ(ui.shown.size(), 2u);
  }
}

TEST_F(RecordFileTest, RetryAfterTheOtherProgramLetGoSucceeds) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Alpha", 1}, {"Old", 1, kDeletedMark}});
  CurrentTest = *MakeTest("Beta", 1);
  LockHolder reader(file, LOCK_SH);
  ui.answers = {MsgResult::Retry};
  // The other program lets go while the box's Retry cycle waits.
  ui.onPump = [&] {
    // Drops the lock on the first pump after the box appears, so the Retry open succeeds and no
    // second box is shown.
    if (ui.shown.size() == 1) reader.Release();
  };
  ASSERT_TRUE(WriteTestRecord(file, 0)) << FileErrorState;
  EXPECT_EQ(ui.shown.size(), 1u);
  // The deleted record 2 is reused by the append.
  EXPECT_EQ(FoundRecord, 2);
  EXPECT_EQ(NameInFile(ReadBytes(file), 2), "Beta");
}

TEST_F(RecordFileTest, OpenFromTheEventPumpDuringAWaitTriesOnce) {
  std::string file = (folder / "test.qln");
  WriteTestFile(file, {{"Alpha", 1}});
  LockHolder writer(file, LOCK_EX);
  int nested = 0;
  int nestedResult = -1;
  ui.answers = {MsgResult::Abort};
  ui.onPump = [&] {
    ++nested;
    nestedResult = LastTestRecord(file);  // a timer reading the same file
  };
  // The outer open shows the box. Each pump opens the same locked file through LastTestRecord,
  // which fails at once and returns 0 without a box of its own.
  EXPECT_FALSE(OpenFileRetry(file, kReadOpenMode));
  EXPECT_GT(nested, 0);
  EXPECT_EQ(nestedResult, 0);
  EXPECT_EQ(ui.shown.size(), 1u);  // only the outer wait asks
}

// ---------------------------------------------------------------------------------------------
// Guarded writes and reads

TEST_F(RecordFileTest, WriteNeverOverwritesAFileOfAnotherKind) {
  // A gun file whose only record is its deleted header record has no live record, and still
  // is no test file.
  std::string guns = (folder / "guns.qln");
  WriteBytes(guns, BytesOf(*MakeGun("", kDeletedMark)));
  std::string tests = (folder / "tests.qln");
  WriteTestFile(tests, {{"Alpha", 1}});
  std::string junk = (folder / "junk.qln");
  // Ten bytes are long enough to be checked for an ID, and match no file kind.
  WriteBytes(junk, Bytes(10, 'J'));
  CurrentTest = *MakeTest("Beta", 1);
  CurrentGun = *MakeGun("M70");
  CurrentLoad = *MakeLoad("L1");

  struct Case {
    const char* what;
    std::string file;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"append a test to a gun file", guns, [&] { return WriteTestRecord(guns, 0); }},
      {"overwrite a gun file's record 1 with a test", guns, [&] { return WriteTestRecord(guns, 1); }},
      {"append a gun to a test file", tests, [&] { return WriteGunRecord(tests, 0); }},
      {"append a load to a gun file", guns, [&] { return WriteLoadRecord(guns, 0); }},
      {"write a test over 10 bytes without an ID", junk, [&] { return WriteTestRecord(junk, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = ReadBytes(c.file);
    FileErrorState = 0;
    FoundRecord = 0;
    EXPECT_FALSE(c.call());
    EXPECT_EQ(FileErrorState, FileState::InvalidFormat);
    // A refused write leaves FoundRecord and the file as they were.
    EXPECT_EQ(FoundRecord, 0);
    EXPECT_TRUE(ReadBytes(c.file) == before);
  }

  // A file of 9 bytes has no ID to protect.
  std::string small = (folder / "small.qln");
  // Nine bytes are too few to hold an ID, so the append treats the file as empty and covers it
  // with record 1.
  WriteBytes(small, Bytes(9, 'S'));
  ASSERT_TRUE(WriteGunRecord(small, 0));
  EXPECT_EQ(ReadBytes(small), BytesOf(CurrentGun));
}

TEST_F(RecordFileTest, RecordNumbersBelowOneFail) {
  std::string tests = (folder / "tests.qln");
  WriteTestFile(tests, {{"Alpha", 1}});
  std::string guns = (folder / "guns.qln");
  WriteBytes(guns, BytesOf(*MakeGun("M70")));
  std::string loads = (folder / "loads.qln");
  WriteBytes(loads, BytesOf(*MakeLoad("L1")));
  CurrentTest = *MakeTest("Kept", 3);
  CurrentGun = *MakeGun("Kept");
  CurrentLoad = *MakeLoad("Kept");
  const Bytes test = BytesOf(CurrentTest), gun = BytesOf(CurrentGun), load = BytesOf(CurrentLoad);
  const Bytes testFile = ReadBytes(tests), gunFile = ReadBytes(guns), loadFile = ReadBytes(loads);

  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"read test 0", [&] { return ReadTestRecord(tests, 0); }},
      {"read test -1", [&] { return ReadTestRecord(tests, -1); }},
      {"read gun 0", [&] { return ReadGunRecord(guns, 0); }},
      {"read load -5", [&] { return ReadLoadRecord(loads, -5); }},
      {"live 0", [&] { return IsTestRecordLive(tests, 0); }},
      {"write test -1", [&] { return WriteTestRecord(tests, -1); }},
      {"write gun -2", [&] { return WriteGunRecord(guns, -2); }},
      {"write load -1", [&] { return WriteLoadRecord(loads, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileErrorState = 0;
    EXPECT_FALSE(c.call());
    EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
  }
  // The failed calls leave every working copy and every file unchanged.
  EXPECT_TRUE(BytesOf(CurrentTest) == test);
  EXPECT_EQ(BytesOf(CurrentGun), gun);
  EXPECT_EQ(BytesOf(CurrentLoad), load);
  EXPECT_TRUE(ReadBytes(tests) == testFile);
  EXPECT_EQ(ReadBytes(guns), gunFile);
  EXPECT_EQ(ReadBytes(loads), loadFile);
}

TEST_F(RecordFileTest, FailedReadsLeaveTheWorkingCopy) {
  std::string tests = (folder / "tests.qln");
  WriteTestFile(tests, {{"Alpha", 1}});
  // A file of one test record's size whose ID is a gun file's.
  std::string wrongKind = (folder / "wrong.qln");
  // A test-record-sized block of zeros whose start is a gun record, so the file carries a gun
  // file's ID.
  Bytes wrong(kTest, 0);
  Bytes gun = BytesOf(*MakeGun("M70"));
  std::copy(gun.begin(), gun.end(), wrong.begin());
  WriteBytes(wrongKind, wrong);

  CurrentTest = *MakeTest("Kept", 3);
  const Bytes kept = BytesOf(CurrentTest);
  // The file has only record 1.
  EXPECT_FALSE(ReadTestRecord(tests, 2));
  EXPECT_EQ(FileErrorState, FileState::NoSuchRecord);
  EXPECT_FALSE(ReadTestRecord(wrongKind, 1));
  EXPECT_EQ(FileErrorState, FileState::InvalidFormat);
  // A test file read as a gun file is the wrong format.
  EXPECT_FALSE(ReadGunRecord(tests, 1));
  EXPECT_EQ(FileErrorState, FileState::InvalidFormat);
  EXPECT_TRUE(BytesOf(CurrentTest) == kept);

  // IsTestRecordLive fills TestHeader only from a whole header.
  ASSERT_TRUE(IsTestRecordLive(tests, 1));
  EXPECT_EQ(TestHeader.TestName.text(), "Alpha");
  // There is no record 2, so TestHeader keeps record 1's header.
  EXPECT_FALSE(IsTestRecordLive(tests, 2));
  EXPECT_EQ(TestHeader.TestName.text(), "Alpha");
}

// ---------------------------------------------------------------------------------------------
// Old-format test files

TEST_F(RecordFileTest, OldFormatFileFailsEveryTestOperationUnlessConverted) {
  std::string file = (folder / "old.qln");
  auto old = std::make_unique<TOldTestRecord>();
  old->FileID.assign(kOldTestFileID);
  old->TestName.assign("Alpha");
  old->Group = 1;
  Bytes oldRecord = BytesOf(*old);
  Bytes oldFile = oldRecord;
  oldFile.insert(oldFile.end(), oldRecord.begin(), oldRecord.end());  // two records
  WriteBytes(file, oldFile);
  const Bytes before = ReadBytes(file);
  Settings.TestFile = file;
  CurrentTest = *MakeTest("Alpha", 2);
  // The converter, when it is offered, reports that the file was not converted.
  ui.converterResult = false;

  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the result is the one of a failed operation
  };
  const Case cases[] = {
      {"read", [&] { return !ReadTestRecord(file, 1); }},
      {"find", [&] { return !FindTestRecord(file, "Alpha", 1); }},
      {"exists", [&] { return !TestRecordExists(file, "Alpha", 1); }},
      {"write", [&] { return !WriteTestRecord(file, 0); }},
      {"last", [&] { return LastTestRecord(file) == 0; }},
      {"rename", [&] { return !RenameTestRecords(file, "Alpha", "Beta", 1, 1); }},
      {"live", [&] { return !IsTestRecordLive(file, 1); }},
      {"next group", [&] { return NextGroupNumber() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileErrorState = 0;
    ui.converterRuns.clear();
    EXPECT_TRUE(c.call());
    EXPECT_EQ(FileErrorState, FileState::NotConverted);
    // Each operation offers the converter exactly once, for this file.
    EXPECT_EQ(ui.converterRuns, std::vector<std::string>{file});
  }
  EXPECT_TRUE(ReadBytes(file) == before);
  // No failed operation changed the old file.
  EXPECT_FALSE(CheckTestFileConverted(file));

  // Converted: the operation goes on (here onto a file that still is not of the current format).
  ui.converterResult = true;
  FileErrorState = 0;
  // The conversion is reported, but the file still is not of the current format, so the read goes
  // on and fails on the format.
  EXPECT_FALSE(ReadTestRecord(file, 1));
  EXPECT_EQ(FileErrorState, FileState::InvalidFormat);

  // Current and missing files never reach the converter, nor do gun and load files.
  ui.converterRuns.clear();
  std::string current = (folder / "current.qln");
  WriteTestFile(current, {{"Alpha", 1}});
  EXPECT_TRUE(CheckTestFileConverted(current));
  EXPECT_TRUE(CheckTestFileConverted((folder / "missing.qln")));
  EXPECT_FALSE(ReadGunRecord(file, 1));
  EXPECT_TRUE(ui.converterRuns.empty());
}

// ---------------------------------------------------------------------------------------------
// File helpers

TEST_F(RecordFileTest, ReadFileIdNeedsMoreThanNineBytes) {
  struct Case {
    Bytes content;
    std::string id;
  };
  Bytes header = BytesOf(*MakeTestFileHeader());
  Bytes damaged = header;
  damaged[0] = 0xFF;  // a length above the capacity
  // The first byte is read as a length. Nine bytes give no ID, and ten give the nine characters
  // after that byte. A length above the capacity still gives the header's ID.
  const Case cases[] = {
      {{}, ""},
      {Bytes{0x05, 0x0A}, ""},
      {Bytes{9, 'G', 'u', 'n', 'Q', 'L', 'N', 'P', '1'}, ""},  // 9 bytes
      {Bytes{9, 'G', 'u', 'n', 'Q', 'L', 'N', 'P', '1', '0'}, "GunQLNP10"},
      {header, "TestQLNP11"},
      {damaged, "TestQLNP11"},
  };
  for (const Case& c : cases) {
    std::string file = (folder / "id.qln");
    WriteBytes(file, c.content);
    EXPECT_EQ(ReadFileID(file), c.id) << c.content.size() << " bytes";
  }
  EXPECT_EQ(ReadFileID((folder / "missing.qln")), "");
}

TEST_F(RecordFileTest, SizeTruncateAndDelete) {
  std::string file = (folder / "data.qln");
  WriteBytes(file, Bytes(1000, 1));
  EXPECT_EQ(FileSizeOf(file), 1000);
  // Truncating shortens the file to exactly the given size.
  EXPECT_EQ(TruncateFile(file, 359), 0);
  EXPECT_EQ(FileSizeOf(file), 359);
  // Truncating to 0 deletes the file.
  EXPECT_EQ(TruncateFile(file, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A missing file has size 0.
  EXPECT_EQ(FileSizeOf(file), 0);
  // A missing file cannot be truncated to a nonzero size, and the call returns -1.
  EXPECT_EQ(TruncateFile(file, 10), -1);
  // A negative size on the missing file returns 0.
  EXPECT_EQ(TruncateFile(file, -1), 0);

  WriteBytes(file, Bytes(10, 1));
  ::chmod(file.c_str(), 0444);
  // The read-only mode does not stop the delete.
  EXPECT_TRUE(ForceDeleteFile(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Deleting a file that is already gone counts as done.
  EXPECT_TRUE(ForceDeleteFile(file));
  EXPECT_FALSE(ForceDeleteFile(folder.path()));  // a folder is no file
}

TEST_F(RecordFileTest, ListFileNamesGivesUpperCaseNamesBeforeTheFirstDot) {
  for (const char* name : {"g1.dct", "G7.DCT", "my.table.dct", "notes.txt"}) WriteBytes(folder / name, {1});
  std::filesystem::create_directory(folder / "sub.dct");
  std::vector<std::string> list = {"stale"};
  // The list passed in is replaced, so "stale" is gone. The folder sub.dct and notes.txt do not
  // match; names are cut at the first dot and upper-cased.
  ASSERT_TRUE(ListFileNames((folder / "*.dct"), list));
  EXPECT_EQ(list, (std::vector<std::string>{"G1", "G7", "MY"}));

  // A missing folder is no failure: the list comes back empty.
  ASSERT_TRUE(ListFileNames((folder / "missing/*.dct"), list));
  EXPECT_TRUE(list.empty());
}

TEST(RecordFileStates, ErrorStateTexts) {
  // Codes with no text of their own, such as 9, 16, 111 and -2, share "Unresolved error"; 0 gives
  // no text.
  const std::pair<int, const char*> cases[] = {
      {0, ""},
      {-1, "Can't open file"},
      {3, "Exception raised"},
      {4, "Can't close file"},
      {6, "No such record"},
      {7, "Invalid file format"},
      {9, "Unresolved error"},
      {14, "Comm port not open"},
      {16, "Unresolved error"},
      {111, "Unresolved error"},
      {-2, "Unresolved error"},
  };
  for (auto [code, text] : cases) EXPECT_EQ(ErrorStateText(code), text) << code;
}

}  // namespace
