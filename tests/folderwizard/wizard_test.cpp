#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "MainLogic.h"
#include "TempFolder.h"
#include "WizardTestSupport.h"

namespace {

TEST(WizardMode, OnlyTheExactArgumentsGiveAMode) {
  struct Case {
    std::vector<std::string> arguments;
    int mode;
  };
  const Case cases[] = {
      {{"REPORT"}, kModeReport}, {{"EXPORT"}, kModeExport},
      {{"report"}, kModeNone},   {{"Export"}, kModeNone},
      {{}, kModeNone},           {{" REPORT"}, kModeNone},
      {{""}, kModeNone},         {{"EXPORT", "x"}, kModeExport},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WizardModeFromArguments(c.arguments), c.mode) << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

TEST(WizardFolders, TrailingSeparatorWithoutTrimming) {
  EXPECT_EQ(WizardTrailingSeparator(""), "/");
  EXPECT_EQ(WizardTrailingSeparator("/data/reports"), "/data/reports/");
  EXPECT_EQ(WizardTrailingSeparator("/data/reports/"), "/data/reports/");
  EXPECT_EQ(WizardTrailingSeparator(" /data "), " /data /");
}

TEST(WizardFolders, PageStartAndAcceptNeedAnExistingFolder) {
  TempFolder dir;
  const std::string kept = dir / "kept";
  std::filesystem::create_directory(kept);
  EXPECT_EQ(FolderPageStart(kept), kept + "/");
  EXPECT_EQ(FolderPageStart(kept + "/"), kept + "/");
  // Gone, or nothing stored: nothing selected (not the root of an empty text).
  EXPECT_EQ(FolderPageStart(dir / "gone"), "");
  EXPECT_EQ(FolderPageStart(""), "");
  EXPECT_EQ(FolderToAccept("  " + kept + " "), kept + "/");
  EXPECT_EQ(FolderToAccept(""), "");
  EXPECT_EQ(FolderToAccept("   "), "");
  EXPECT_EQ(FolderToAccept(dir / "gone"), "");
  EXPECT_EQ(FolderToAccept("/"), "/");  // picked in the tree, the root is a folder like any other
}

// The folder edit selects a folder in the tree only with more than 2 characters of an existing
// folder's name: the root and its two-character names are existing folders that it leaves alone.
TEST(WizardFolders, TheEditSelectsOnlyAnExistingFolderOfMoreThanTwoCharacters) {
  TempFolder dir;
  const std::string kept = dir / "kept";
  std::filesystem::create_directory(kept);
  const struct {
    std::string text, selects;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"/", ""},
      {" // ", ""},
      {"/..", "/.."},
      {"  " + kept + " ", kept},
      {kept + "/", kept + "/"},
      {dir / "gone", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderFromEdit(c.text), c.selects) << "'" << c.text << "'";
}

TEST(WizardSettingsFile, ReadsTheFourKeys) {
  TempFolder dir;
  const std::string path = WizardSettingsPath(dir.path());
  EXPECT_EQ(path, dir / "qlnparam.ini");
  WizardSettings s;
  EXPECT_FALSE(ReadWizardSettings(path, dir.path(), s));

  WriteFileBytes(path, WizardSettingsText("/data/reports", "/data/exports/", "TRUE", "1"));
  ASSERT_TRUE(ReadWizardSettings(path, dir.path(), s));
  EXPECT_TRUE(s.reportSwitch);
  EXPECT_EQ(s.reportFolder, "/data/reports");  // as it stands
  EXPECT_FALSE(s.exportSwitch);                // only yes and true count
  EXPECT_EQ(s.exportFolder, "/data/exports/");

  // Missing keys and an empty folder: off, and the program folder.
  WriteFileBytes(path, "[Program Behavior]\nAuto Report Folder=\nAuto Export Test=Yes\n");
  ASSERT_TRUE(ReadWizardSettings(path, dir.path(), s));
  EXPECT_FALSE(s.reportSwitch);
  EXPECT_EQ(s.reportFolder, dir.path());
  EXPECT_TRUE(s.exportSwitch);
  EXPECT_EQ(s.exportFolder, dir.path());
}

TEST(WizardSettingsFile, WritesOnlyTheTwoKeysOfTheMode) {
  TempFolder dir;
  const std::string path = dir / "qlnparam.ini";
  struct Case {
    int mode;
    bool on;
    std::string expected;
  };
  const Case cases[] = {
      {kModeReport, true, WizardSettingsText("/new/reports/", "/old/exports", "True")},
      {kModeReport, false, WizardSettingsText("/new/reports/", "/old/exports", "False")},
      {kModeExport, false, WizardSettingsText("/old/reports", "/new/reports/", "False", "False")},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path, WizardSettingsText("/old/reports", "/old/exports"));
    EXPECT_EQ(WriteModeKeys(path, c.mode, c.on, "/new/reports/"), WriteOutcome::Written);
    EXPECT_EQ(ReadFileBytes(path), c.expected);
  }
}

TEST(WizardSettingsFile, AFileThatIsGoneOrUnreadableIsLeftAlone) {
  TempFolder dir;
  const std::string path = dir / "qlnparam.ini";
  EXPECT_EQ(WriteModeKeys(path, kModeReport, true, "/x/"), WriteOutcome::FileMissing);
  EXPECT_FALSE(std::filesystem::exists(path));  // not made anew with two keys

  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // there, but no file that can be read
  EXPECT_EQ(WriteModeKeys(path, kModeReport, true, "/x/"), WriteOutcome::Failed);
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

}  // namespace
