/*
 * Tests how the program's settings file is read and written. ReadSettings loads the INI file in
 * ProgramFolder into the global Settings record, the parameter range tables and several loose
 * globals. WriteSettings writes the operator's keys back into it. ReadAutoReportExportSettings
 * re-reads only the report and export folders, and FillPressureFilterLists builds the filter
 * choices on the scripted window. Each test starts from reset globals and a fresh temporary folder
 * that serves as both program and data folder. It writes an INI text there, calls ReadSettings,
 * and then checks the globals or calls the writer and inspects the file. The locale-dependent
 * tests run once under a "." and once under a "," decimal separator.
 */
#include "Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "DragTables.h"
#include "Helpers.h"
#include "IniFile.h"
#include "PrjConst.h"
#include "ScriptedUserInterface.h"
#include "TempFolder.h"
#include "Units.h"

namespace fs = std::filesystem;

namespace {
// Replaces every occurrence from left to right. Advancing p by to.size() skips the text just
// inserted, so a replacement that contains `from` is not scanned again. For example,
// Replace("{DIR}a{DIR}", "{DIR}", "/t/") gives "/t/a/t/".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size())
    text.replace(p, from.size(), to);
  return text;
}

// Splits text into lines and keeps each line's '\n', and any '\r' before it, so CR LF endings take
// part in comparisons. For example, "a\r\nb" gives {"a\r\n", "b"}, and an empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    // With no newline left, pretending the last character ends the line takes the whole rest of
    // the text as the final line and ends the loop.
    if (nl == std::string::npos) nl = text.size() - 1;
    lines.push_back(text.substr(pos, nl + 1 - pos));
    pos = nl + 1;
  }
  return lines;
}

// Reduces filter list items to (text, filter) pairs so a whole list can be compared with one
// EXPECT_EQ and prints readably on failure.
std::vector<std::pair<std::string, int>> Items(const std::vector<FilterListItem>& items) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& i : items) out.emplace_back(i.text, i.filter);
  return out;
}

// The settings reader's state for one test: a private program folder, the scripted main window
// and the state as before start-up.
class SettingsBase {
 protected:
  // Resets the globals before anything else, so values left by an earlier test cannot leak in.
  // Both folders then point at the private folder. The tests append file names to dir.path()
  // directly.
  SettingsBase() {
    ResetProgramState();
    ResetDragTableState();
    ProgramFolder = dir.path();
    DataFolder = dir.path();
  }
  // Resets again on exit so this test's globals do not reach the next fixture.
  ~SettingsBase() { ResetProgramState(); }

  // "{DIR}" in a case's text becomes the temporary folder's path, which lets a case name absolute
  // paths that really exist or really do not.
  void WriteSettingsText(const std::string& text) {
    WriteFileBytes(dir / "qlnparam.ini", Replace(text, "{DIR}", dir.path()));
  }
  // Raw bytes, so line ends, letter case and blanks around '=' are compared exactly as written.
  std::string SettingsText() const { return ReadFileBytes(dir / "qlnparam.ini"); }

  TempFolder dir;
  // Records what the settings code hands to the main window, namely the filter items and the
  // number of list fills. It also supplies the text of the test name field that the writer reads.
  ScriptedUserInterface ui;
};

// Fixture for the tests that do not depend on the decimal separator.
class SettingsFile : public SettingsBase, public ::testing::Test {};

// The tests that depend on the decimal separator run under a "." and a "," locale.
class SettingsFileLocale : public SettingsBase, public ::testing::TestWithParam<const char*> {
 protected:
  // Switches the numeric locale for this one test and skips the test when the system lacks that
  // locale. The assertion makes sure the program really sees the intended separator, so a silent
  // fallback cannot make both runs use the same one.
  void SetUp() override {
    locale_ = std::make_unique<NumericLocale>(GetParam());
    if (!locale_->ok())
      GTEST_SKIP() << "locale " << GetParam() << " is not available (scripts/setup.sh generates it)";
    ASSERT_EQ(SystemDecimalSeparator(), sep);
  }
  // Drops the locale holder in TearDown, which gtest runs before the fixture's destructor resets
  // the globals.
  void TearDown() override { locale_.reset(); }

  // Taken from the parameter's name and not from the system, so it can check that the locale
  // switch took effect. kPointLocale gives '.' and any other parameter gives ','.
  const char sep = std::string(GetParam()) == kPointLocale ? '.' : ',';
  std::unique_ptr<NumericLocale> locale_;
};

// Gives the instantiations readable suffixes, Point and Comma, instead of parameter indexes.
std::string ParamName(const ::testing::TestParamInfo<const char*>& info) {
  return std::string(info.param) == kPointLocale ? "Point" : "Comma";
}

// CR LF line ends, comments, unknown keys and sections, mixed letter case, blanks in names and
// values the reader turns into other texts.
const char* const kGolden =
    "; Quellon settings\r\n"
    "[Program Behavior]\r\n"
    "AllowReportTitle=yes\r\n"
    "allowtestedit=TRUE\r\n"
    "autoopenpressure=yes\r\n"
    "AutoOpenSummary = False\r\n"
    "AUTOOPENTARGET=true\r\n"
    "Enable Export On Replay = TRUE\r\n"
    "AddRawToStdExcel=no\r\n"
    "FilterPressureA=False\r\n"
    "FilterPressureB=False\r\n"
    "FilterPoles1To3=0\r\n"
    "Auto Generate Report=True\r\n"
    "Auto Report Folder=C:\\Reports\\\r\n"
    "Auto Export Test=False\r\n"
    "Auto Export Folder=\r\n"
    "MyOwnKey=keep me\r\n"
    "\r\n"
    "; the main program's own settings\r\n"
    "[program settings]\r\n"
    "DataDirShots=True\r\n"
    "dataDirEquip=no\r\n"
    "DataDirDate=True\r\n"
    "DataDirGun=True\r\n"
    "DataDirLoad=False\r\n"
    "DataDirOperator=False\r\n"
    "DataDirTestBay=False\r\n"
    "DataDirSort=False\r\n"
    "DataDirSortDate=yes\r\n"
    "DataDirBgnChk=False\r\n"
    "DataDirBgnDate=43000\r\n"
    "DataDirEndChk=False\r\n"
    "DataDirEndDate=45000\r\n"
    "DataDirGunChk=False\r\n"
    "DataDirGunName=Rem 700, .308\r\n"
    "DataDirLoadChk=False\r\n"
    "DataDirLoadName=\r\n"
    "TestFile=TestData.qln\r\n"
    "CopyFile=TestCopy.qln\r\n"
    "GunFile=C:\\Quellon\\GunData.qln\r\n"
    "LoadFile=LoadData.qln\r\n"
    "DataDirGunSort=False\r\n"
    "DataDirLoadSort=False\r\n"
    "DateFormat=dd.mm.yyyy\r\n"
    "GridSetting1=45\r\nGridSetting2=180\r\nGridSetting3=260\r\nGridSetting4=45\r\nGridSetting5=95\r\n"
    "GridSetting6=165\r\nGridSetting7=165\r\nGridSetting8=45\r\nGridSetting9=160\r\nGridSetting10=145\r\n"
    "GridSetting11=145\r\nGridSetting12=45\r\nGridSetting13=160\r\nGridSetting14=145\r\n"
    "GridSetting15=145\r\nGridSetting16=150\r\nGridSetting17=100\r\n"
    "TargetHoleSize=3\r\n"
    "DefaultTestTemplate=Old Template\r\n"
    "ColorHeading=9\r\n"
    "ColorPressCurvA=12\r\n"
    "ColorPressCurvB=0\r\n"
    "ColorPrint=False\r\n"
    "PreviewMaximized=False\r\n"
    "UseAltFont=False\r\n"
    "PreviewAll=False\r\n"
    "FillBulletHoles=True\r\n"
    "ShowGroupCenter=False\r\n"
    "StandardReport=True\r\n"
    "LargeSampleReport=True\r\n"
    "RawDataReport=True\r\n"
    "ColorShade=3\r\n"
    "TitleReport=Range Day\r\n"
    "BurstMaxExpRate=2000.5\r\n"
    "BurstMinExpVel=750\r\n"
    "LoadLabel12=Maximum Average Pressure\r\n"
    "LoadLabel13=Avg Velocity\r\n"
    "MainFrmLeft=10\r\nMainFrmTop=-99\r\nSummaryFrmLeft=-99\r\nSummaryFrmTop=-99\r\n"
    "PressFrmLeft=-99\r\nPressFrmTop=-99\r\nTargetFrmLeft=-99\r\nTargetFrmTop=-99\r\n"
    "SmallTarget=True\r\n"
    "ReadTimeoutLong=5000\r\n"
    "ReadTimeoutShort=60\r\n"
    "TQXDeviceSN=FT12AB\r\n"
    "UseEnglishUnits=True\r\n"
    "EnableEMsOption=False\r\n"
    "UnknownSetting=42\r\n"
    "\r\n"
    "[Range and Format]\r\n"
    "BCMinRange=0.05\r\n"
    "TempDefault = 59.0\r\n"
    "VelocityDPFormat=1\r\n"
    "\r\n"
    "[Pressure Filters]\r\n"
    "NoneAtAll=True\r\n"
    "Bessel104=True\r\n"
    "[Somebody Else]\r\n"
    "Key=Value\r\n"
    "\r\n";
}  // namespace

// Reads the golden file, changes three values in memory, writes, and then compares the file line
// by line with the golden text. Only the lines in `changes` may differ. Comments, unknown keys and
// sections, CR LF ends, key case and the blanks around '=' must survive byte for byte.
TEST_P(SettingsFileLocale, ReadThenWriteChangesOnlyTheWrittenValues) {
  WriteSettingsText(kGolden);
  ReadSettings();
  ASSERT_EQ(FileErrorState, 0);
  // The point-written 2000.5 reads the same under either locale.
  EXPECT_EQ(Settings.BurstMaxExpRate, 2000.5);
  // BCMinRange is read at single precision and then widened, so the expected value is 0.05f
  // widened and not the double 0.05.
  EXPECT_EQ(ParamMinRange[32], static_cast<double>(0.05f));
  EXPECT_EQ(ParamDefault[7], 59.0);
  // Changed in memory while the program ran.
  Settings.MainFrmLeft = 250;
  Settings.SmallTarget = false;
  // The writer takes the default template from this field without its outer blanks, which gives
  // "New Template" in the changes below.
  ui.testNameField = "  New Template ";
  WriteSettings();

  const std::string d = dir.path();
  // Each pair is a golden line and what it must become. Boolean values are rewritten as True/False
  // while the key's spelling stays. Bare data file names and missing files become full paths in
  // the data folder. Numbers get four decimals with the locale's separator. LoadLabel12 is cut to
  // 13 characters. Only one report kind stays on.
  const std::pair<std::string, std::string> changes[] = {
      {"autoopenpressure=yes", "autoopenpressure=True"},
      {"AUTOOPENTARGET=true", "AUTOOPENTARGET=True"},
      {"Enable Export On Replay = TRUE", "Enable Export On Replay = True"},
      {"dataDirEquip=no", "dataDirEquip=False"},
      {"DataDirSortDate=yes", "DataDirSortDate=True"},
      {"TestFile=TestData.qln", "TestFile=" + d + "TestData.qln"},
      {"CopyFile=TestCopy.qln", "CopyFile=" + d + "TestCopy.qln"},
      {"GunFile=C:\\Quellon\\GunData.qln", "GunFile=" + d + "GunData.qln"},
      {"LoadFile=LoadData.qln", "LoadFile=" + d + "LoadData.qln"},
      {"DefaultTestTemplate=Old Template", "DefaultTestTemplate=New Template"},
      {"BurstMaxExpRate=2000.5", std::string("BurstMaxExpRate=2000") + sep + "5000"},
      {"BurstMinExpVel=750", std::string("BurstMinExpVel=750") + sep + "0000"},
      {"LoadLabel12=Maximum Average Pressure", "LoadLabel12=Maximum Avera"},
      {"MainFrmLeft=10", "MainFrmLeft=250"},
      {"SmallTarget=True", "SmallTarget=False"},
      // One report kind, the first of standard, raw data, multi-report summary.
      {"LargeSampleReport=True", "LargeSampleReport=False"},
      {"RawDataReport=True", "RawDataReport=False"},
  };
  const std::vector<std::string> before = SplitLines(kGolden);
  const std::vector<std::string> after = SplitLines(SettingsText());
  // Equal counts mean the writer neither added nor dropped a line, so index i lines up the same
  // line in both files.
  ASSERT_EQ(after.size(), before.size()) << SettingsText();
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::string expected = before[i];
    for (const auto& [from, to] : changes)
      if (expected == from + "\r\n") {
        expected = to + "\r\n";
        ++changed;
      }
    EXPECT_EQ(after[i], expected) << "line " << i + 1;
  }
  // Each pair must match exactly one golden line. A typo in the table, which would match nothing,
  // or a line that matched twice shows up as a wrong count.
  EXPECT_EQ(changed, static_cast<int>(std::size(changes)));

  // Nothing changed since: a second run leaves the file as it is.
  const std::string first = SettingsText();
  // A second read and write with nothing changed in between must be a no-op. This confirms that
  // the normalised values written above read back to themselves.
  ReadSettings();
  WriteSettings();
  EXPECT_EQ(SettingsText(), first);
}

namespace {
// What a case's check receives: the folder path with its trailing separator, the separator the
// locale is expected to use, and the scripted window.
struct Ctx {
  std::string dir;
  char sep;
  ScriptedUserInterface& ui;
};

// One edge case. `name` becomes the SCOPED_TRACE label, `ini` is written as the settings file
// before ReadSettings, and `check` runs afterwards and may itself read, write or refill.
struct SettingsCase {
  const char* name;
  const char* ini;
  std::function<void(const Ctx&)> check;
};

// The cases run in this order inside one fixture, so they share the temporary folder. Each one
// resets the globals and overwrites the settings file, but folders and files made on disk stay.
const SettingsCase kCases[] = {
    {"booleans ignore letter case; other texts are false; empty or missing gives the default",
     "[Program Behavior]\nAutoOpenPressure=YeS\nAutoOpenSummary=TRUE\nAutoOpenTarget=1\n"
     "Enable Export On Replay=on\nAddRawToStdExcel=y\n"
     "[Program Settings]\nDataDirShots=no\nDataDirEquip=\nFillBulletHoles=False\nDataDirGun=true\n",
     [](const Ctx&) {
       // "YeS" and "TRUE" are true regardless of letter case. "1", "on" and "y" count as false.
       EXPECT_TRUE(Settings.AutoOpenPressure);
       EXPECT_TRUE(Settings.AutoOpenSummary);
       EXPECT_FALSE(Settings.AutoOpenTarget);
       EXPECT_FALSE(Settings.EnableExportOnReplay);
       EXPECT_FALSE(Settings.AddRawToStdExcel);
       EXPECT_FALSE(Settings.DataDirShots);
       // An empty value for DataDirEquip and a missing DataDirDate both give their default, true.
       EXPECT_TRUE(Settings.DataDirEquip);
       EXPECT_TRUE(Settings.DataDirDate);
       EXPECT_FALSE(Settings.FillBulletHoles);
       EXPECT_TRUE(Settings.DataDirGun);
     }},
    {"a number written with a point reads under either separator and is written with the locale's",
     "[Program Settings]\nBurstMaxExpRate= 2000.5\nBurstMinExpVel=812.25 fps\n",
     [](const Ctx& c) {
       // A leading blank and trailing text after the number ("812.25 fps") are both accepted. The
       // value is then written with four decimals and the locale's separator.
       EXPECT_EQ(Settings.BurstMaxExpRate, 2000.5);
       EXPECT_EQ(Settings.BurstMinExpVel, 812.25);
       WriteSettings();
       IniFile ini(c.dir + "qlnparam.ini");
       EXPECT_EQ(ini.ReadString("Program Settings", "BurstMaxExpRate", ""),
                 std::string("2000") + c.sep + "5000");
       EXPECT_EQ(ini.ReadString("Program Settings", "BurstMinExpVel", ""),
                 std::string("812") + c.sep + "2500");
     }},
    {"a number that gives no finite single-precision value gives the default",
     "[Program Settings]\nBurstMaxExpRate=1e39\nBurstMinExpVel=abc\n"
     "[Range and Format]\nBCMaxRange=-1e39\nBCDefault=nan\nTempMinRange=\n",
     [](const Ctx&) {
       // Each of these values gives the key's default: a value beyond the float range (1e39 gives
       // 2000, -1e39 gives 999999), text ("abc" gives 750), nan (0) and an empty value (0).
       EXPECT_EQ(Settings.BurstMaxExpRate, 2000.0);
       EXPECT_EQ(Settings.BurstMinExpVel, 750.0);
       EXPECT_EQ(ParamMaxRange[32], 999999.0);
       EXPECT_EQ(ParamDefault[32], 0.0);
       EXPECT_EQ(ParamMinRange[7], 0.0);
     }},
    {"integers: a text that is no whole number gives the default",
     "[Program Behavior]\nFilterPoles1To3=3\n"
     "[Program Settings]\nMainFrmLeft=12x\nMainFrmTop=-5\nReadTimeoutLong=\nGridSetting3=300\n"
     "TargetHoleSize=2.5\nDataDirBgnDate=45000\n",
     [](const Ctx&) {
       // A value with trailing letters ("12x") falls back to -99, a negative number is kept, an
       // empty value gives 200, and "2.5" is no whole number and gives 1.
       EXPECT_EQ(Settings.FilterPoles1To3, 3);
       EXPECT_EQ(Settings.MainFrmLeft, -99);
       EXPECT_EQ(Settings.MainFrmTop, -5);
       EXPECT_EQ(Settings.ReadTimeoutLong, 200);
       EXPECT_EQ(Settings.GridSetting[3], 300);
       // GridSetting17 is absent from the text, so its default of 100 shows that unset grid
       // entries are still filled.
       EXPECT_EQ(Settings.GridSetting[17], 100);
       EXPECT_EQ(Settings.TargetHoleSize, 1);
       EXPECT_EQ(Settings.DataDirBgnDate, 45000.0);
       // A missing end date defaults to today's day number, while the given begin date is kept.
       EXPECT_EQ(Settings.DataDirEndDate, static_cast<double>(TodayDayNumber()));
     }},
    {"load labels of 14 or more characters are cut to 13",
     "[Program Settings]\nLoadLabel12=Maximum Average Pressure\nLoadLabel13=Exactly13Char\n",
     [](const Ctx&) {
       // The 24-character label keeps its first 13 characters, and a label of exactly 13 is left
       // alone.
       EXPECT_EQ(Settings.LoadLabel12, "Maximum Avera");
       EXPECT_EQ(Settings.LoadLabel13, "Exactly13Char");
     }},
    {"data files: bare names lie in the data folder; a missing file gives the default file",
     "[Program Settings]\nTestFile=Mine.qln\nCopyFile=Missing.qln\nGunFile={DIR}sub/Gun.qln\n"
     "LoadFile=C:\\Quellon\\Loads.qln\n",
     [](const Ctx& c) {
       // Mine.qln exists, because EdgeCases creates it, and so resolves into the data folder.
       // Missing.qln does not exist and gives the default TestCopy.qln. The existing absolute path
       // under {DIR} is kept, and the backslash path that does not exist falls back to
       // LoadData.qln.
       EXPECT_EQ(Settings.TestFile, c.dir + "Mine.qln");
       EXPECT_EQ(Settings.CopyFile, c.dir + "TestCopy.qln");
       EXPECT_EQ(Settings.GunFile, c.dir + "sub/Gun.qln");
       EXPECT_EQ(Settings.LoadFile, c.dir + "LoadData.qln");
     }},
    {"data files: an empty or missing path gives the default file",
     "[Program Settings]\nTestFile=\nGunFile=sub\n",
     [](const Ctx& c) {
       // An empty TestFile and a missing LoadFile both give their defaults.
       EXPECT_EQ(Settings.TestFile, c.dir + "TestData.qln");
       EXPECT_EQ(Settings.GunFile, c.dir + "GunData.qln");  // a folder is no file
       EXPECT_EQ(Settings.LoadFile, c.dir + "LoadData.qln");
     }},
    {"the report folder is taken unchanged at start and gets its trailing separator at the re-read",
     "[Program Behavior]\nAuto Generate Report=true\nAuto Report Folder={DIR}sub\n"
     "Auto Export Test=yes\nAuto Export Folder= \n",
     [](const Ctx& c) {
       // At start-up the report folder is taken exactly as written, without a trailing separator,
       // and its existence flag stays false. A blank export folder means the program folder.
       EXPECT_TRUE(Settings.AutoGenerateReport);
       EXPECT_EQ(Settings.AutoReportFolder, c.dir + "sub");
       EXPECT_EQ(Settings.AutoExportFolder, c.dir);  // empty: the program folder
       EXPECT_FALSE(ReportFolderExists);
       // The re-read appends '/' to the report folder and sets each flag only when its switch is
       // on and the folder exists.
       ReadAutoReportExportSettings();
       EXPECT_EQ(Settings.AutoReportFolder, c.dir + "sub/");
       EXPECT_TRUE(ReportFolderExists);
       EXPECT_EQ(Settings.AutoExportFolder, c.dir);
       EXPECT_TRUE(ExportFolderExists);
     }},
    {"a folder flag is set only when its switch is on and the folder exists",
     "[Program Behavior]\nAuto Generate Report=False\nAuto Report Folder={DIR}sub\n"
     "Auto Export Test=True\nAuto Export Folder={DIR}nowhere\n",
     [](const Ctx& c) {
       // Both flags start true so the test can show that the re-read clears them. The report
       // switch is off although sub exists, and the export folder is missing although its switch
       // is on.
       ReportFolderExists = ExportFolderExists = true;
       ReadAutoReportExportSettings();
       EXPECT_FALSE(ReportFolderExists);
       EXPECT_FALSE(ExportFolderExists);
       // The separator is still appended to a folder that does not exist.
       EXPECT_EQ(Settings.AutoExportFolder, c.dir + "nowhere/");
     }},
    {"a device serial number of 2 characters does not count", "[Program Settings]\nTQXDeviceSN=AB\n",
     [](const Ctx&) { EXPECT_EQ(Settings.TQXDeviceSN, ""); }},
    {"a device serial number counts from 3 characters", "[Program Settings]\nTQXDeviceSN=ABC\n",
     [](const Ctx&) { EXPECT_EQ(Settings.TQXDeviceSN, "ABC"); }},
    {"colours come from their indexes",
     "[Program Settings]\nColorHeading=9\nColorPressCurvA=12\nColorPressCurvB=15\nColorShade=3\n",
     [](const Ctx&) {
       // Index settings go through a colour table into the global colour values. ColorHeading
       // keeps the index in Settings, while ColorShade receives the looked-up value itself.
       EXPECT_EQ(HeadingColor, 0xFF0000u);
       EXPECT_EQ(CurveColorA, 0x0000FFu);
       EXPECT_EQ(CurveColorB, 0xFFFFFFu);
       EXPECT_EQ(Settings.ColorShade, 0x808000u);
       EXPECT_EQ(Settings.ColorHeading, 9);
     }},
    {"empty sections give every default", "[Program Behavior]\n[Program Settings]\n[Range and Format]\n",
     [](const Ctx& c) {
       // With every key missing, each field gets its default and the derived globals are filled as
       // well.
       const TProgramSettings& s = Settings;
       EXPECT_TRUE(s.AddRawToStdExcel);
       EXPECT_FALSE(s.AllowReportTitle);
       EXPECT_EQ(s.AutoReportFolder, c.dir);
       EXPECT_EQ(s.AutoExportFolder, c.dir);
       EXPECT_TRUE(s.DataDirShots && s.DataDirEquip && s.DataDirDate);
       EXPECT_FALSE(s.DataDirGun || s.DataDirLoad || s.DataDirOperator || s.DataDirTestBay);
       EXPECT_EQ(s.DataDirBgnDate, static_cast<double>(TodayDayNumber()));
       EXPECT_EQ(s.TestFile, c.dir + "TestData.qln");
       EXPECT_EQ(s.CopyFile, c.dir + "TestCopy.qln");
       EXPECT_EQ(s.DateFormat, SystemShortDateFormat());
       EXPECT_FALSE(s.DateFormat.empty());
       // Index 0 is padding, because the grid settings are numbered 1 to 17.
       const int grid[18] = {0,   45,  180, 260, 45,  95,  165, 165, 45,
                             160, 145, 145, 45,  160, 145, 145, 150, 100};
       for (int i = 1; i <= 17; ++i) EXPECT_EQ(s.GridSetting[i], grid[i]) << "GridSetting" << i;
       EXPECT_EQ(s.TargetHoleSize, 1);
       EXPECT_EQ(s.ColorHeading, 8);
       EXPECT_EQ(HeadingColor, 0xC0C0C0u);
       EXPECT_EQ(CurveColorA, 0x000000u);
       EXPECT_EQ(s.ColorShade, 0xFFFF00u);
       EXPECT_TRUE(s.FillBulletHoles && s.StandardReport);
       EXPECT_FALSE(s.LargeSampleReport || s.RawDataReport);
       EXPECT_EQ(s.BurstMaxExpRate, 2000.0);
       EXPECT_EQ(s.BurstMinExpVel, 750.0);
       EXPECT_EQ(s.LoadLabel12, "Max Avg Press");
       EXPECT_EQ(s.LoadLabel13, "Avg Velocity");
       EXPECT_EQ(s.MainFrmLeft, -99);
       EXPECT_EQ(s.TargetFrmTop, -99);
       EXPECT_TRUE(s.SmallTarget);
       EXPECT_EQ(s.ReadTimeoutLong, 200);
       EXPECT_EQ(s.ReadTimeoutShort, 60);
       EXPECT_TRUE(s.UseEnglishUnits);
       EXPECT_FALSE(s.EnableEMsOption);
       EXPECT_EQ(OmittedCurveColor, 0xFFFFFFu);
       // The temporary file and the strip scale are set by a read even though no key names them.
       EXPECT_EQ(TempFile, c.dir + "_tstdat_.tmp");
       EXPECT_EQ(CurveStripScale, 0.020757);
       // The parameter tables are indexed from 1 to kParamCount. Without keys every entry gets the
       // same range, decimals and width.
       for (int k = 1; k <= kParamCount; ++k) {
         EXPECT_EQ(ParamMinRange[k], 0.0);
         EXPECT_EQ(ParamMaxRange[k], 999999.0);
         EXPECT_EQ(ParamDefault[k], 0.0);
         EXPECT_EQ(ParamDPFormat[k], 2);
         EXPECT_EQ(ParamWidthFormat[k], 7);
       }
       EXPECT_EQ(VelocityDPFormat, 0);
     }},
    {"entry parameters: named keys, and the bare keys the unnamed parameters share",
     "[Range and Format]\nBCMinRange=0.05\nBCMaxRange=2.0\nbcdefault=0.5\nBCDPFormat=3\n"
     "TempMinRange=-40\nTargetDPFormat=1\nMinRange=1.5\nDPFormat=4\nWidthFormat=x\nVelocityDPFormat=5\n",
     [](const Ctx&) {
       // Key names match without regard to case ("bcdefault"). BC keys fill index 32, Temp keys
       // fill index 7 and TargetDPFormat fills index 50.
       EXPECT_EQ(ParamMinRange[32], static_cast<double>(0.05f));
       EXPECT_EQ(ParamMaxRange[32], 2.0);
       EXPECT_EQ(ParamDefault[32], 0.5);
       EXPECT_EQ(ParamDPFormat[32], 3);
       EXPECT_EQ(ParamMinRange[7], -40.0);
       EXPECT_EQ(ParamDPFormat[50], 1);
       // Bare MinRange and DPFormat apply to the unnamed parameters such as 4, 11 and 40.
       // WidthFormat=x is no number, so those parameters keep width 7.
       for (int k : {4, 11, 40}) {
         EXPECT_EQ(ParamMinRange[k], 1.5) << k;
         EXPECT_EQ(ParamDPFormat[k], 4) << k;
         EXPECT_EQ(ParamWidthFormat[k], 7) << k;
       }
       EXPECT_EQ(ParamMinRange[3], 0.0);  // named: not the bare key
       // A VelocityDPFormat of 5 reads back as 1.
       EXPECT_EQ(VelocityDPFormat, 1);
     }},
    {"velocity decimals below 0 become 0", "[Range and Format]\nVelocityDPFormat=-3\n",
     [](const Ctx&) {
       // Setting 1 before the second read shows that the 0 comes from clamping -3 and not from the
       // reset.
       VelocityDPFormat = 1;
       ReadSettings();
       EXPECT_EQ(VelocityDPFormat, 0);
     }},
    {"filters: Bessel104 true before NoneAtAll true makes Bessel 10 kHz 4th order the default",
     "[Pressure Filters]\nBessel104=true\nNoneAtAll=true\nBessel222=false\n",
     [](const Ctx& c) {
       // The default is the first true key in file order. Bessel222=false is not offered, and the
       // items list the true filters with their numbers.
       FillPressureFilterLists();
       EXPECT_EQ(DefaultPressFilter, 8);
       EXPECT_EQ(Items(c.ui.filterItems), (std::vector<std::pair<std::string, int>>{
                                              {"Bessel 10kHz 4th order", 8}, {"No filtering", 1}}));
     }},
    {"filters: a forced Butterworth filter is offered and the default regardless of the section",
     "[Program Behavior]\nFilterPressureA=true\nFilterPoles1To3=2\n[Pressure Filters]\nBessel222=yes\n",
     [](const Ctx& c) {
       // FilterPressureA with FilterPoles1To3=2 forces Butterworth 22kHz 2nd order, filter 3. It
       // is added to the list and becomes the default although the section only lists Bessel222.
       FillPressureFilterLists();
       EXPECT_EQ(DefaultPressFilter, 3);
       EXPECT_EQ(
           Items(c.ui.filterItems),
           (std::vector<std::pair<std::string, int>>{
               {"Bessel 22kHz 2nd order", 5}, {"Butterworth 22kHz 2nd order", 3}, {"No filtering", 1}}));
     }},
    {"filters: a true NotDefined is offered as Use default and yields No filtering",
     "[Pressure Filters]\nNotDefined=True\nBessel102=True\n",
     [](const Ctx& c) {
       // Starting from 6 shows that the read replaces the default. A true NotDefined is listed as
       // "Use default" with filter 0, while the default becomes 1, No filtering.
       DefaultPressFilter = 6;
       FillPressureFilterLists();
       EXPECT_EQ(DefaultPressFilter, 1);
       EXPECT_EQ(Items(c.ui.filterItems),
                 (std::vector<std::pair<std::string, int>>{
                     {"Bessel 10kHz 2nd order", 7}, {"No filtering", 1}, {"Use default", 0}}));
     }},
    {"filters: no true key, or a first true key spelt otherwise, keeps the previous default",
     "[Pressure Filters]\nbessel104=true\nNoneAtAll=true\n",
     [](const Ctx& c) {
       // "bessel104" is offered, because the lookup for the list ignores case. As the first true
       // key it does not match the spelling that picks the default, so the default of 6 stays.
       DefaultPressFilter = 6;
       FillPressureFilterLists();
       EXPECT_EQ(DefaultPressFilter, 6);
       EXPECT_EQ(c.ui.filterItems.size(), 2u);  // looked up without case: offered
       // A section with no true key offers only No filtering and leaves the default alone.
       // filterListFills shows the list was rebuilt once per call.
       WriteFileBytes(c.dir + "qlnparam.ini", "[Pressure Filters]\nNoneAtAll=false\n");
       FillPressureFilterLists();
       EXPECT_EQ(DefaultPressFilter, 6);
       EXPECT_EQ(Items(c.ui.filterItems), (std::vector<std::pair<std::string, int>>{{"No filtering", 1}}));
       EXPECT_EQ(c.ui.filterListFills, 2);
     }},
};
}  // namespace

// For each case this resets the globals and the window's records, and recreates the sub folder,
// Mine.qln and sub/Gun.qln that the data file cases need. It then writes the case's text, reads it
// and runs the common checks before the case's own check.
TEST_P(SettingsFileLocale, EdgeCases) {
  for (const SettingsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    // ResetProgramState runs first, so the program folder must be set again before ReadSettings
    // looks for the file there.
    ProgramFolder = dir.path();
    ui.filterItems.clear();
    ui.filterListFills = 0;
    fs::create_directories(dir / "sub");
    WriteFileBytes(dir / "Mine.qln", "");
    WriteFileBytes(dir / "sub/Gun.qln", "");
    WriteSettingsText(c.ini);
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    // The reader records the decimal character of the locale it runs under.
    EXPECT_EQ(LocaleDecimalChar, sep);
    // After reading, DataFolder is the temporary folder, which the expected data file paths in the
    // cases are built from.
    EXPECT_EQ(DataFolder, dir.path());
    c.check(Ctx{dir.path(), sep, ui});
  }
}

// Every TEST_P above runs once per locale. ParamName labels the runs.
INSTANTIATE_TEST_SUITE_P(Locales, SettingsFileLocale, ::testing::Values(kPointLocale, kCommaLocale),
                         ParamName);

// Without a file the reader reports state 2 and leaves Settings default-constructed, the tables
// and TempFile untouched, and the cached drag table name kept. Test 543 shows that a read which
// finds a file clears that name.
TEST_F(SettingsFile, MissingFileGivesState2AndChangesNothing) {
  LoadedDragTableName = "G1";
  ReadSettings();
  EXPECT_EQ(FileErrorState, 2);
  EXPECT_EQ(Settings, TProgramSettings{});
  EXPECT_EQ(ParamMaxRange[1], 0.0);
  EXPECT_EQ(TempFile, "");
  EXPECT_EQ(CurveStripScale, 0.0);
  EXPECT_EQ(LoadedDragTableName, "G1");

  // The re-read: both flags false, the four values as they were.
  FileErrorState = 0;
  Settings.AutoGenerateReport = true;
  Settings.AutoReportFolder = "/keep/";
  ReportFolderExists = ExportFolderExists = true;
  ReadAutoReportExportSettings();
  EXPECT_EQ(FileErrorState, 2);
  EXPECT_FALSE(ReportFolderExists || ExportFolderExists);
  EXPECT_TRUE(Settings.AutoGenerateReport);
  EXPECT_EQ(Settings.AutoReportFolder, "/keep/");
  // Neither call creates the file.
  EXPECT_FALSE(fs::exists(dir / "qlnparam.ini"));
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNotRewritten) {
  // Rewriting it from the few keys written at exit would lose all the others.
  ASSERT_EQ(::mkfifo((dir / "qlnparam.ini").c_str(), 0600), 0);
  Settings.UseEnglishUnits = true;
  WriteSettings();
  EXPECT_TRUE(fs::is_fifo(dir / "qlnparam.ini"));
}

TEST_F(SettingsFile, AReadOnlyFileLosesTheChanges) {
  WriteSettingsText("[Program Behavior]\nAutoOpenSummary=False\n");
  // With mode 0444 the write does not take effect, and the old text stays byte for byte.
  ASSERT_EQ(::chmod((dir / "qlnparam.ini").c_str(), 0444), 0);
  Settings.AutoOpenSummary = true;
  WriteSettings();
  EXPECT_EQ(SettingsText(), "[Program Behavior]\nAutoOpenSummary=False\n");
}

TEST_F(SettingsFile, ReadingClearsTheCachedDragTableName) {
  WriteSettingsText("[Program Settings]\n");
  LoadedDragTableName = "G1";
  // A successful read clears both the cached drag table name and the file-too-large flag.
  FileTooLargeShown = true;
  ReadSettings();
  EXPECT_EQ(LoadedDragTableName, "");
  EXPECT_FALSE(FileTooLargeShown);
}

// With no file, WriteSettings creates one holding only the keys it writes at exit, in this order.
// GridSetting16 and 17 come straight after 7. No Range and Format or Pressure Filters section is
// written.
TEST_F(SettingsFile, WritesTheOperatorsKeysInOrderIntoANewFile) {
  Settings.AllowReportTitle = false;
  WriteSettings();
  IniFile ini(dir / "qlnparam.ini");
  std::vector<std::string> behavior, program;
  for (const auto& kv : ini.ReadSection("Program Behavior")) behavior.push_back(kv.first);
  for (const auto& kv : ini.ReadSection("Program Settings")) program.push_back(kv.first);
  EXPECT_EQ(behavior, (std::vector<std::string>{"AutoOpenPressure", "AutoOpenSummary", "AutoOpenTarget",
                                                "Enable Export On Replay"}));
  const std::vector<std::string> expected = {"DataDirShots",
                                             "DataDirEquip",
                                             "DataDirDate",
                                             "DataDirGun",
                                             "DataDirLoad",
                                             "DataDirOperator",
                                             "DataDirTestBay",
                                             "DataDirSort",
                                             "DataDirSortDate",
                                             "DataDirBgnChk",
                                             "DataDirBgnDate",
                                             "DataDirEndChk",
                                             "DataDirEndDate",
                                             "DataDirGunChk",
                                             "DataDirGunName",
                                             "DataDirLoadChk",
                                             "DataDirLoadName",
                                             "TestFile",
                                             "CopyFile",
                                             "GunFile",
                                             "LoadFile",
                                             "DataDirGunSort",
                                             "DataDirLoadSort",
                                             "GridSetting1",
                                             "GridSetting2",
                                             "GridSetting3",
                                             "GridSetting4",
                                             "GridSetting5",
                                             "GridSetting6",
                                             "GridSetting7",
                                             "GridSetting16",
                                             "GridSetting17",
                                             "GridSetting8",
                                             "GridSetting9",
                                             "GridSetting10",
                                             "GridSetting11",
                                             "GridSetting12",
                                             "GridSetting13",
                                             "GridSetting14",
                                             "GridSetting15",
                                             "DefaultTestTemplate",
                                             "ColorPrint",
                                             "PreviewMaximized",
                                             "UseAltFont",
                                             "PreviewAll",
                                             "FillBulletHoles",
                                             "ShowGroupCenter",
                                             "StandardReport",
                                             "LargeSampleReport",
                                             "RawDataReport",
                                             "ColorPressCurvA",
                                             "ColorPressCurvB",
                                             "ColorHeading",
                                             "BurstMaxExpRate",
                                             "BurstMinExpVel",
                                             "LoadLabel12",
                                             "LoadLabel13",
                                             "MainFrmLeft",
                                             "MainFrmTop",
                                             "SummaryFrmLeft",
                                             "SummaryFrmTop",
                                             "PressFrmLeft",
                                             "PressFrmTop",
                                             "TargetFrmLeft",
                                             "TargetFrmTop",
                                             "SmallTarget",
                                             "UseEnglishUnits"};
  EXPECT_EQ(program, expected);
  EXPECT_FALSE(ini.SectionExists("Range and Format"));
  EXPECT_FALSE(ini.SectionExists("Pressure Filters"));

  // The report title only when it may be entered.
  Settings.AllowReportTitle = true;
  Settings.TitleReport = "Range Day";
  WriteSettings();
  // The "?" fallback tells a missing key apart from an empty value. TitleReport is written only
  // while AllowReportTitle is true.
  EXPECT_EQ(IniFile(dir / "qlnparam.ini").ReadString("Program Settings", "TitleReport", "?"), "Range Day");
}

TEST_F(SettingsFile, EveryWrittenValueReadsBackTheSame) {
  WriteSettingsText("[Program Settings]\n");
  // Reading an empty section first fills every field that is not set below, such as DateFormat and
  // the colours, with the values a read would give. This lets the whole record compare equal after
  // the round trip.
  ReadSettings();
  fs::create_directories(dir / "data");
  // The data files must exist, or the read would replace their paths with defaults and the
  // comparison would fail.
  for (const char* f : {"t.qln", "c.qln", "g.qln", "l.qln"})
    WriteFileBytes(dir / ("data/" + std::string(f)), "");
  TProgramSettings& s = Settings;
  s.AutoOpenPressure = s.AutoOpenSummary = s.AutoOpenTarget = s.EnableExportOnReplay = true;
  s.DataDirShots = s.DataDirEquip = s.DataDirDate = false;
  s.DataDirGun = s.DataDirLoad = s.DataDirOperator = s.DataDirTestBay = s.DataDirSort = s.DataDirSortDate =
      true;
  s.DataDirBgnChk = s.DataDirEndChk = s.DataDirGunChk = s.DataDirLoadChk = s.DataDirGunSort =
      s.DataDirLoadSort = true;
  s.DataDirBgnDate = 40000;
  s.DataDirEndDate = 40100;
  s.DataDirGunName = "Rem 700";
  s.DataDirLoadName = "168 SMK";
  s.TestFile = dir / "data/t.qln";
  s.CopyFile = dir / "data/c.qln";
  s.GunFile = dir / "data/g.qln";
  s.LoadFile = dir / "data/l.qln";
  for (int i = 1; i <= 17; ++i) s.GridSetting[i] = 10 + i;
  // The writer takes the template from the window field, so the field must match the value
  // expected back.
  ui.testNameField = "Template A";
  s.DefaultTestTemplate = "Template A";
  s.ColorPrint = s.PreviewMaximized = s.UseAltFont = s.PreviewAll = s.ShowGroupCenter = true;
  // Standard and raw data off with large sample on is one of the combinations the reader keeps as
  // it is, and it survives the exclusive report-kind rule.
  s.FillBulletHoles = s.StandardReport = s.RawDataReport = false;
  s.LargeSampleReport = true;
  s.ColorPressCurvA = 4;
  s.ColorPressCurvB = 5;
  s.ColorHeading = 6;
  s.BurstMaxExpRate = 1234.5;
  s.BurstMinExpVel = 600.25;
  s.LoadLabel12 = "Label One";
  s.LoadLabel13 = "Label Two";
  s.MainFrmLeft = 1;
  s.MainFrmTop = 2;
  s.SummaryFrmLeft = 3;
  s.SummaryFrmTop = 4;
  s.PressFrmLeft = 5;
  s.PressFrmTop = 6;
  s.TargetFrmLeft = 7;
  s.TargetFrmTop = 8;
  s.SmallTarget = s.UseEnglishUnits = false;
  const TProgramSettings written = s;
  WriteSettings();

  // The reset clears the in-memory values, so equality proves they came from the file and not from
  // memory.
  ResetProgramState();
  ProgramFolder = dir.path();
  ReadSettings();
  EXPECT_TRUE(Settings == written);
}

// The report kinds as read are exclusive, whatever the file says: the first one on of
// standard, raw data and standard with multi-report summary; with none on, standard.
TEST_F(SettingsFile, ExactlyOneReportKindIsRead) {
  // The lines for the three report keys in a case, and the report kind the read must give.
  struct Case {
    const char* keys;  // the three keys' lines; a key left out takes its default (True)
    bool standard, raw, largeSample;
  };
  // A missing key counts as True. In "StandardReport=False, RawDataReport=False" the missing
  // LargeSampleReport is therefore on, and large sample wins. With all three false, the read falls
  // back to standard.
  const Case cases[] = {
      {"StandardReport=True\nLargeSampleReport=True\nRawDataReport=True\n", true, false, false},
      {"", true, false, false},
      {"StandardReport=False\nLargeSampleReport=False\nRawDataReport=False\n", true, false, false},
      {"StandardReport=False\nLargeSampleReport=True\nRawDataReport=True\n", false, true, false},
      {"StandardReport=True\nLargeSampleReport=True\nRawDataReport=False\n", true, false, false},
      {"StandardReport=True\nLargeSampleReport=False\nRawDataReport=True\n", true, false, false},
      {"StandardReport=False\nRawDataReport=False\n", false, false, true},
      {"StandardReport=False\nLargeSampleReport=False\nRawDataReport=True\n", false, true, false},
      {"StandardReport=no\nLargeSampleReport=yes\nRawDataReport=no\n", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetProgramState();
    ProgramFolder = dir.path();
    // Each case rewrites the file from scratch after a reset, so no key from the previous case
    // remains.
    WriteSettingsText(std::string("[Program Settings]\n") + c.keys);
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    EXPECT_EQ(Settings.StandardReport, c.standard);
    EXPECT_EQ(Settings.RawDataReport, c.raw);
    EXPECT_EQ(Settings.LargeSampleReport, c.largeSample);
  }
}

TEST_F(SettingsFile, ProgramFolderAndToday) {
  // The program folder comes from the test executable's location. It is expected to be the
  // canonical QUELLON_DATA_DIR with a trailing '/'.
  ASSERT_TRUE(SetProgramFolderFromExecutable());
  EXPECT_EQ(ProgramFolder, fs::canonical(QUELLON_DATA_DIR).string() + "/");
  // Days since 1899-12-30: 25569 is 1970-01-01; the local date is at most a day off UTC.
  const long long utcDays = static_cast<long long>(std::time(nullptr)) / 86400 + 25569;
  EXPECT_LE(std::llabs(TodayDayNumber() - utcDays), 1);
}

TEST_F(SettingsFile, ShippedSettingsFileReadsCleanly) {
  // Points the reader at the settings file shipped with the program instead of a temporary one.
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  ReadSettings();
  ASSERT_EQ(FileErrorState, 0);
  EXPECT_TRUE(Settings.UseEnglishUnits);
  // An empty report folder gives the program folder, and a missing begin date gives today.
  EXPECT_EQ(Settings.AutoReportFolder, ProgramFolder);
  EXPECT_EQ(Settings.DataDirBgnDate, static_cast<double>(TodayDayNumber()));
  EXPECT_EQ(Settings.DateFormat, SystemShortDateFormat());
  // The standard report, as the file itself says.
  const IniFile shipped(ProgramFolder + "qlnparam.ini");
  EXPECT_EQ(shipped.ReadString("Program Settings", "StandardReport", "?"), "True");
  EXPECT_EQ(shipped.ReadString("Program Settings", "RawDataReport", "?"), "False");
  EXPECT_EQ(shipped.ReadString("Program Settings", "LargeSampleReport", "?"), "False");
  EXPECT_TRUE(Settings.StandardReport);
  EXPECT_FALSE(Settings.RawDataReport || Settings.LargeSampleReport);
  // Every named parameter has a range of its own that holds its default.
  for (int k = 1; k <= kParamCount; ++k) {
    // Parameters with an empty name are skipped. Every named one must have its own maximum, not
    // the 999999 default, and a minimum below it.
    if (*ParameterNames[static_cast<std::size_t>(k - 1)] == '\0') continue;
    const bool text = k == 1 || k == 15 || k == 28;
    EXPECT_NE(ParamMaxRange[k], 999999.0) << ParameterNames[static_cast<std::size_t>(k - 1)];
    EXPECT_LT(ParamMinRange[k], ParamMaxRange[k]) << k;
    // Indexes 1, 15, 28 and 50 are left out of the check that the default lies within the range.
    if (!text && k != 50) {
      EXPECT_GE(ParamDefault[k], ParamMinRange[k]) << k;
      EXPECT_LE(ParamDefault[k], ParamMaxRange[k]) << k;
    }
  }
  EXPECT_EQ(ParamMinRange[7], -40.0);
  EXPECT_EQ(ParamMaxRange[10], 33.0);
  // The shipped filter section offers nine items, and its default is filter 1.
  FillPressureFilterLists();
  EXPECT_EQ(DefaultPressFilter, 1);
  EXPECT_EQ(ui.filterItems.size(), 9u);
}
