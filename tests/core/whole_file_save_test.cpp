// Saving a whole file: the mode rule, what a save refuses, and the temporary test file and the
// settings file saved under a kill and a power cut at every step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "DurableWrites.h"
#include "IniFile.h"
#include "RecordFiles.h"
#include "RecordFixtures.h"
#include "SaveCrashModel.h"
#include "TempFolder.h"

namespace {

using namespace record_fixtures;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for the life of the guard.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(WholeFileSave, ANewFileGetsWhatTheUmaskGivesAnOldOneKeepsItsModeAndOwner) {
  TempFolder folder;
  const std::string file = folder / "report.pdf";
  struct Case {
    mode_t umask;
    int oldMode;  // -1: no file before the save
    mode_t expected;
  } cases[] = {{002, -1, 0664}, {022, -1, 0644}, {077, -1, 0600}, {002, 0640, 0640}, {077, 0604, 0604}};
  for (const Case& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask) + ", old mode " + std::to_string(c.oldMode));
    std::filesystem::remove(file);
    if (c.oldMode >= 0) {
      WriteFileBytes(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    Umask mask(c.umask);
    ASSERT_TRUE(SaveWholeFile(file, "new", 3).Done());
    EXPECT_EQ(ModeOf(file), c.expected);
    EXPECT_EQ(ReadFileBytes(file), "new");
  }
  if (::geteuid() != 0) return;
  // The administrator's save of a user's file: the file stays the user's.
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(SaveWholeFile(file, "newer", 5).Done());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "report.pdf");
}

TEST(WholeFileSave, AFolderUnderTheNameOrNoFolderChangesNothing) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "book.xls");
  const SaveOutcome taken = SaveWholeFile(folder / "book.xls", "new", 3);
  EXPECT_EQ(taken.result, SaveResult::Refused);
  EXPECT_EQ(taken.error, EISDIR);
  const SaveOutcome missing = SaveWholeFile(folder / "missing/book.xls", "new", 3);
  EXPECT_EQ(missing.result, SaveResult::NoFolder);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "book.xls"));
}

class WholeFileSaveCrash : public RecordFileTest {};

// The temporary test file (record 1 replaced after every shot) and the settings file, each killed
// and cut by a power cut at every step of its save.
TEST_F(WholeFileSaveCrash, AKillOrPowerCutAtAnyStepLeavesTheOldFileOrTheNew) {
  const std::string temp = folder / "_tstdat_.tmp";
  save_crash::SweepKillsAndPowerCuts({"the temporary test file", temp,
                                      [&](int version) {
                                        CurrentTest = *MakeTest("SHOT", version);
                                        return WriteTestRecord(temp, 1);
                                      }},
                                     false);
  const std::string ini = folder / "qlnparam.ini";
  const save_crash::Saver settings{"the settings file", ini, [&](int version) {
                                     IniFile file(ini);
                                     file.WriteString("Program Settings", "TestFile",
                                                      "Test" + std::to_string(version) + ".qln");
                                     return file.Save();
                                   }};
  save_crash::SweepKillsAndPowerCuts(settings, false);
  save_crash::SweepKillsAndPowerCuts(settings, true);
}

}  // namespace
