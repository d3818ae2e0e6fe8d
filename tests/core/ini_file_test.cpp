#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "IniFile.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {
// CR LF line ends, comments, blanks in names, letter case, a duplicate section and key, and a
// last line without a line end.
const std::string kSample =
    "; settings\r\n"
    "[Program Behavior]\r\n"
    "AutoOpenPressure=True\r\n"
    "  Auto Report Folder =  C:\\Reports\\Quellon\\  \r\n"
    "; a comment between keys\r\n"
    "Odd Key=1,5;x\r\n"
    "autoopenpressure=False\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "; about the next section\r\n"
    "[ program settings ]\r\n"
    "TestFile=TestData.qln\r\n"
    "Empty=\r\n"
    "[PROGRAM BEHAVIOR]\r\n"
    "AllowTestEdit=True\r\n"
    "[Last]\r\n"
    "x=1";

IniFile Parse(const std::string& text) {
  TempFolder dir;
  WriteFileBytes(dir / "a.ini", text);
  return IniFile(dir / "a.ini");
}
}  // namespace

TEST(IniFile, LooksUpNamesWithoutCaseAndFirstWins) {
  IniFile ini = Parse(kSample);
  EXPECT_TRUE(ini.Found());
  EXPECT_EQ(ini.ReadString("program behavior", "AUTOOPENPRESSURE", "?"), "True");
  EXPECT_EQ(ini.ReadString("Program Behavior", "auto report folder", "?"), "C:\\Reports\\Quellon\\");
  EXPECT_EQ(ini.ReadString("Program Behavior", "Odd Key", "?"), "1,5;x");
  EXPECT_EQ(ini.ReadString("Program Settings", "TestFile", "?"), "TestData.qln");
  EXPECT_EQ(ini.ReadString("Program Settings", "Empty", "?"), "");
  EXPECT_TRUE(ini.ValueExists("Program Settings", "Empty"));
  // Only the first of two sections of one name counts.
  EXPECT_EQ(ini.ReadString("Program Behavior", "AllowTestEdit", "?"), "?");
  EXPECT_EQ(ini.ReadString("Program Behavior", "no equals sign here", "?"), "?");
  EXPECT_EQ(ini.ReadString("Nowhere", "x", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Last", "x", "?"), "1");
  EXPECT_FALSE(ini.SectionExists("Program"));
}

TEST(IniFile, ReadsWholeNumbersOnly) {
  const std::pair<const char*, int> cases[] = {
      {"12", 12},  {"-5", -5},   {"+7", 7},           {" 42 ", 42}, {"12x", -1}, {"", -1},
      {"1.5", -1}, {"0x10", -1}, {"99999999999", -1}, {"--3", -1},  {"+-3", -1}, {"-2147483648", INT_MIN},
  };
  for (auto [text, expected] : cases) {
    IniFile ini = Parse(std::string("[S]\nk=") + text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", -1), expected) << "text '" << text << "'";
  }
  EXPECT_EQ(Parse("[S]\n").ReadInteger("S", "k", 9), 9);
}

TEST(IniFile, SectionKeysComeInFileOrder) {
  IniFile ini = Parse(
      "[Pressure Filters]\nBessel104=true\n; c\nNoneAtAll=True\nbessel104=false\nX = y \n[Next]\nZ=1\n");
  auto keys = ini.ReadSection("pressure filters");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Bessel104", "true"}));
  EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"NoneAtAll", "True"}));
  EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"X", "y"}));
  EXPECT_TRUE(ini.ReadSection("None").empty());
}

TEST(IniFile, WritesChangeOnlyTheirValuesAndKeepEveryOtherByte) {
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, kSample);
  IniFile ini(path);
  ini.WriteString("PROGRAM BEHAVIOR", "autoOpenPressure", "False");            // first of two keys
  ini.WriteString("Program Behavior", "Auto Report Folder", "/srv/reports/");  // blanks kept
  ini.WriteString("Program Behavior", "New Key", "added");                     // after the last key
  ini.WriteString("Program Settings", "Empty", "now set");
  ini.WriteString("Last", "y", "2");  // the last line had no line end
  ini.WriteString("New Section", "k", "v");
  ini.WriteString("Program Settings", "TestFile", "TestData.qln");  // same value: no change
  ASSERT_TRUE(ini.Save());

  const std::string expected =
      "; settings\r\n"
      "[Program Behavior]\r\n"
      "AutoOpenPressure=False\r\n"
      "  Auto Report Folder =  /srv/reports/\r\n"
      "; a comment between keys\r\n"
      "Odd Key=1,5;x\r\n"
      "autoopenpressure=False\r\n"
      "New Key=added\r\n"
      "no equals sign here\r\n"
      "\r\n"
      "; about the next section\r\n"
      "[ program settings ]\r\n"
      "TestFile=TestData.qln\r\n"
      "Empty=now set\r\n"
      "[PROGRAM BEHAVIOR]\r\n"
      "AllowTestEdit=True\r\n"
      "[Last]\r\n"
      "x=1\r\n"
      "y=2\r\n"
      "\r\n"
      "[New Section]\r\n"
      "k=v\r\n";
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(IniFile(path).ReadString("Program Behavior", "New Key", "?"), "added");
}

TEST(IniFile, KeyOfASectionWithoutKeysGoesRightAfterItsHeader) {
  IniFile ini = Parse("[A]\n\n; note\n[B]\nb=1\n");
  ini.WriteString("a", "k", "1");
  EXPECT_EQ(ini.Text(), "[A]\nk=1\n\n; note\n[B]\nb=1\n");
}

TEST(IniFile, ALineBreakInAValueCannotAddLines) {
  IniFile ini = Parse("[A]\nk=1\n");
  ini.WriteString("A", "k", "x\r\n[B]\nevil=1");
  EXPECT_EQ(ini.Text(), "[A]\nk=x  [B] evil=1\n");
  EXPECT_FALSE(ini.SectionExists("B"));
}

TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedOnSave) {
  TempFolder dir;
  const std::string path = dir / "new.ini";
  IniFile ini(path);
  EXPECT_FALSE(ini.Found());
  EXPECT_FALSE(ini.ReadFailed());
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("S", "k", 3), 3);
  ini.WriteString("S", "k", "v");
  ini.WriteString("S", "j", "w");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=v\nj=w\n");
}

TEST(IniFile, SaveReplacesTheFileByRenameAndKeepsItsMode) {
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, "[S]\nk=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  IniFile ini(path);
  EXPECT_TRUE(ini.Save());  // nothing changed: the file is not touched
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino);

  ini.WriteString("S", "k", "2");
  ASSERT_TRUE(ini.Save());
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino);  // a new file took the old one's place
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=2\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "the temporary file was left behind";
}

TEST(IniFile, SaveThroughALinkReplacesTheFileItNames) {
  TempFolder dir;
  fs::create_directory(dir / "real");
  WriteFileBytes(dir / "real/a.ini", "[S]\nk=1\n");
  fs::create_symlink(dir / "real/a.ini", dir / "link.ini");
  IniFile ini(dir / "link.ini");
  ini.WriteString("S", "k", "2");
  ASSERT_TRUE(ini.Save());
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "real/a.ini"), "[S]\nk=2\n");
}

TEST(IniFile, FailedSaveLeavesTheFileAsItWas) {
  TempFolder dir;
  IniFile ini(dir / "no/such/folder/a.ini");
  ini.WriteString("S", "k", "1");
  EXPECT_FALSE(ini.Save());
  EXPECT_TRUE(ini.Modified());
}

TEST(IniFile, SomethingOtherThanAFileReadsAsFailedWithoutBlocking) {
  TempFolder dir;
  fs::create_directory(dir / "folder.ini");
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  for (const char* name : {"folder.ini", "fifo.ini"}) {
    IniFile ini(dir / name);
    EXPECT_TRUE(ini.Found()) << name;
    EXPECT_TRUE(ini.ReadFailed()) << name;
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d") << name;
  }
}
