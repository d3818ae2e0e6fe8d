/*
 * Loads the INI settings file into the global Settings and some derived globals, writes the
 * operator-changeable keys back, and builds the pressure-filter choices. ReadSettings,
 * ReadAutoReportExportSettings and FillPressureFilterLists each set DataFolder to ProgramFolder
 * before opening the file, so SetProgramFolderFromExecutable has to have set ProgramFolder first;
 * WriteSettings uses DataFolder as it stands. Each entry point opens its own IniFile. A missing
 * file makes the two readers set FileErrorState to 2 and return early.
 */
#include "Settings.h"

#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <vector>

#include "DragTables.h"
#include "Helpers.h"
#include "IniFile.h"
#include "PrjConst.h"
#include "Units.h"
#include "UserInterface.h"

namespace {
constexpr const char* kBehavior = kSectionBehavior;
constexpr const char* kProgram = kSectionSettings;
// 13 equals the capacity of the Label12 and Label13 strings of the load record; the labels read
// from the file are passed to LeftChars with this length.
constexpr int kLoadLabelLength = 13;

// Record browser column widths, GridSetting1 .. GridSetting17.
constexpr int kGridDefaults[18] = {0,   45,  180, 260, 45,  95,  165, 165, 45,
                                   160, 145, 145, 45,  160, 145, 145, 150, 100};
// The order in which the column widths are written back.
constexpr int kGridWriteOrder[17] = {1, 2, 3, 4, 5, 6, 7, 16, 17, 8, 9, 10, 11, 12, 13, 14, 15};

// Built from DataFolder at each call, so it names whichever folder DataFolder holds at that
// moment.
std::string SettingsPath() {
  return DataFolder + kSettingsFileName;
}

std::string GridKey(int i) {
  return "GridSetting" + std::to_string(i);
}

// A folder key: its value, or the program folder when the key is missing or empty (an empty
// folder would otherwise become the root folder once its trailing separator is added).
std::string ReadFolder(const IniFile& ini, const char* key) {
  // A value made only of blanks also counts as empty; any other value is returned untrimmed.
  std::string folder = ini.ReadString(kBehavior, key, ProgramFolder);
  return TrimText(folder).empty() ? ProgramFolder : folder;
}

// A data file path: relative paths lie in the data folder; a file that is not there is
// replaced by the default file of the data folder.
std::string ResolveDataFile(std::string path, const char* defaultName) {
  if (!IsAbsolutePath(path)) path = DataFolder + path;
  // An absolute path to a missing file also lands here, e.g. a missing "/mnt/x/TestData.qln"
  // becomes DataFolder plus "TestData.qln"; the default file itself is not checked for existence.
  if (!FileExists(path)) path = DataFolder + defaultName;
  return path;
}

// Truncates a stored day number toward zero, e.g. 45123.75 gives 45123; NaN, infinities and values
// outside the int range give today instead, so the written key is always a decimal integer.
int DayNumberText(double day) {
  if (!std::isfinite(day) || day >= static_cast<double>(INT_MAX) || day <= static_cast<double>(INT_MIN))
    return TodayDayNumber();
  return static_cast<int>(std::trunc(day));
}

void WriteBool(IniFile& ini, const char* section, const char* key, bool value) {
  ini.WriteString(section, key, BoolToText(value));
}

void WriteInt(IniFile& ini, const char* section, const char* key, int value) {
  ini.WriteString(section, key, std::to_string(value));
}

// Unlike ReadSettings, stores the folders with a trailing separator and tests them; each existence
// flag is updated only when its feature is on, otherwise it keeps its value, which
// ReadAutoReportExportSettings sets to false beforehand.
void ReadReportExportKeys(const IniFile& ini) {
  Settings.AutoGenerateReport = ReadSettingsBool(ini, kBehavior, "Auto Generate Report", false);
  Settings.AutoReportFolder = AddTrailingBackslash(ReadFolder(ini, "Auto Report Folder"));
  if (Settings.AutoGenerateReport) ReportFolderExists = DirectoryExists(Settings.AutoReportFolder);
  Settings.AutoExportTest = ReadSettingsBool(ini, kBehavior, "Auto Export Test", false);
  Settings.AutoExportFolder = AddTrailingBackslash(ReadFolder(ini, "Auto Export Folder"));
  if (Settings.AutoExportTest) ExportFolderExists = DirectoryExists(Settings.AutoExportFolder);
}
}  // namespace

// Takes the local calendar date and counts whole days from 1899-12-30 with the chrono civil
// calendar, so the time of day is dropped: 1899-12-31 gives 1 and 1900-01-01 gives 2, the integer
// part of a TDateTime.
int TodayDayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  using namespace std::chrono;
  const sys_days day =
      year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  constexpr sys_days kEpoch = year_month_day{year{1899}, December, std::chrono::day{30}};
  return static_cast<int>((day - kEpoch).count());
}

// Translates the strftime conversions of D_FMT into date letters and copies other characters as
// they are; the C locale's "%m/%d/%y" becomes "mm/dd/yy".
std::string SystemShortDateFormat() {
  std::string_view fmt = nl_langinfo(D_FMT);
  std::string out;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    // A plain character, or a '%' that is the last character, is copied unchanged.
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out += fmt[i];
      continue;
    }
    char c = fmt[++i];
    if (c == 'E' || c == 'O') {  // alternative forms: the plain one
      // A trailing "%E" or "%O" with nothing after it ends the scan and is dropped.
      if (i + 1 >= fmt.size()) break;
      c = fmt[++i];
    }
    switch (c) {
      case 'd':
        out += "dd";
        break;
      case 'e':
        out += "d";
        break;
      case 'm':
        out += "mm";
        break;
      case 'y':
        out += "yy";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'D':
        out += "mm/dd/yy";
        break;
      case 'F':
        out += "yyyy-mm-dd";
        break;
      case '%':
        out += '%';
        break;
      // Conversions such as "%a" or "%b" vanish, but the separators around them stay.
      default:
        break;  // weekday and month names have no short-date letters
    }
  }
  // An empty D_FMT, or one made only of dropped conversions, falls back to "mm/dd/yyyy".
  return out.empty() ? "mm/dd/yyyy" : out;
}

bool SetProgramFolderFromExecutable() {
  std::string buf(4096, '\0');
  // readlink does not NUL-terminate; a result that fills the whole buffer may be cut short, so it
  // counts as failure, as does an error.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return false;
  buf.resize(static_cast<std::size_t>(n));
  auto slash = buf.rfind('/');
  if (slash == std::string::npos) return false;
  // Keeps the slash, e.g. "/opt/app/bin/prog" gives "/opt/app/bin/".
  ProgramFolder = buf.substr(0, slash + 1);
  return true;
}

void ReadSettings() {
  // DataFolder and LocaleDecimalChar are set before the existence check, so they hold even when
  // the file is missing.
  DataFolder = ProgramFolder;
  LocaleDecimalChar = SystemDecimalSeparator();
  // On a missing file Settings and the globals set at the end (colours, TempFile, CurveStripScale)
  // keep their earlier values.
  if (!FileExists(SettingsPath())) {
    FileErrorState = 2;
    return;
  }
  IniFile ini(SettingsPath());
  TProgramSettings& s = Settings;

  ReadParameterTables(ini);

  s.AllowReportTitle = ReadSettingsBool(ini, kBehavior, "AllowReportTitle", false);
  s.AllowTestEdit = ReadSettingsBool(ini, kBehavior, "AllowTestEdit", false);
  s.AutoOpenPressure = ReadSettingsBool(ini, kBehavior, "AutoOpenPressure", false);
  s.AutoOpenSummary = ReadSettingsBool(ini, kBehavior, "AutoOpenSummary", false);
  s.AutoOpenTarget = ReadSettingsBool(ini, kBehavior, "AutoOpenTarget", false);
  s.EnableExportOnReplay = ReadSettingsBool(ini, kBehavior, "Enable Export On Replay", false);
  s.AddRawToStdExcel = ReadSettingsBool(ini, kBehavior, "AddRawToStdExcel", true);
  s.FilterPressureA = ReadSettingsBool(ini, kBehavior, "FilterPressureA", false);
  s.FilterPressureB = ReadSettingsBool(ini, kBehavior, "FilterPressureB", false);
  s.FilterPoles1To3 = ini.ReadInteger(kBehavior, "FilterPoles1To3", 0);
  // Taken as they stand here; the re-read adds the trailing separator.
  s.AutoGenerateReport = ReadSettingsBool(ini, kBehavior, "Auto Generate Report", false);
  s.AutoReportFolder = ReadFolder(ini, "Auto Report Folder");
  s.AutoExportTest = ReadSettingsBool(ini, kBehavior, "Auto Export Test", false);
  s.AutoExportFolder = ReadFolder(ini, "Auto Export Folder");

  s.DataDirShots = ReadSettingsBool(ini, kProgram, "DataDirShots", true);
  s.DataDirEquip = ReadSettingsBool(ini, kProgram, "DataDirEquip", true);
  s.DataDirDate = ReadSettingsBool(ini, kProgram, "DataDirDate", true);
  s.DataDirGun = ReadSettingsBool(ini, kProgram, "DataDirGun", false);
  s.DataDirLoad = ReadSettingsBool(ini, kProgram, "DataDirLoad", false);
  s.DataDirOperator = ReadSettingsBool(ini, kProgram, "DataDirOperator", false);
  s.DataDirTestBay = ReadSettingsBool(ini, kProgram, "DataDirTestBay", false);
  s.DataDirSort = ReadSettingsBool(ini, kProgram, "DataDirSort", false);
  s.DataDirSortDate = ReadSettingsBool(ini, kProgram, "DataDirSortDate", false);
  s.DataDirBgnChk = ReadSettingsBool(ini, kProgram, "DataDirBgnChk", false);
  s.DataDirEndChk = ReadSettingsBool(ini, kProgram, "DataDirEndChk", false);
  // Read once so both range dates default to the same day number when their keys are absent.
  const int today = TodayDayNumber();
  s.DataDirBgnDate = ini.ReadInteger(kProgram, "DataDirBgnDate", today);
  s.DataDirEndDate = ini.ReadInteger(kProgram, "DataDirEndDate", today);
  s.DataDirGunChk = ReadSettingsBool(ini, kProgram, "DataDirGunChk", false);
  s.DataDirLoadChk = ReadSettingsBool(ini, kProgram, "DataDirLoadChk", false);
  s.DataDirGunName = ini.ReadString(kProgram, "DataDirGunName", "");
  s.DataDirLoadName = ini.ReadString(kProgram, "DataDirLoadName", "");
  s.DataDirGunSort = ReadSettingsBool(ini, kProgram, "DataDirGunSort", false);
  s.DataDirLoadSort = ReadSettingsBool(ini, kProgram, "DataDirLoadSort", false);
  s.TestFile = ResolveDataFile(ini.ReadString(kProgram, "TestFile", "TestData.qln"), "TestData.qln");
  s.CopyFile = ResolveDataFile(ini.ReadString(kProgram, "CopyFile", "TestCopy.qln"), "TestCopy.qln");
  s.GunFile = ResolveDataFile(ini.ReadString(kProgram, "GunFile", "GunData.qln"), "GunData.qln");
  s.LoadFile = ResolveDataFile(ini.ReadString(kProgram, "LoadFile", "LoadData.qln"), "LoadData.qln");
  // Without the key the default comes from LC_TIME, through SystemShortDateFormat.
  s.DateFormat = ini.ReadString(kProgram, "DateFormat", SystemShortDateFormat());
  // Keys GridSetting1..GridSetting17 map to GridSetting[1..17]; element 0 of kGridDefaults is
  // never read.
  for (int i = 1; i <= 17; ++i) s.GridSetting[i] = ini.ReadInteger(kProgram, GridKey(i), kGridDefaults[i]);
  s.TargetHoleSize = ini.ReadInteger(kProgram, "TargetHoleSize", 1);
  s.DefaultTestTemplate = ini.ReadString(kProgram, "DefaultTestTemplate", "");
  s.ColorHeading = ini.ReadInteger(kProgram, "ColorHeading", 8);
  s.ColorPressCurvA = ini.ReadInteger(kProgram, "ColorPressCurvA", 0);
  s.ColorPressCurvB = ini.ReadInteger(kProgram, "ColorPressCurvB", 0);
  s.ColorPrint = ReadSettingsBool(ini, kProgram, "ColorPrint", false);
  s.PreviewMaximized = ReadSettingsBool(ini, kProgram, "PreviewMaximized", false);
  s.UseAltFont = ReadSettingsBool(ini, kProgram, "UseAltFont", false);
  s.PreviewAll = ReadSettingsBool(ini, kProgram, "PreviewAll", false);
  s.FillBulletHoles = ReadSettingsBool(ini, kProgram, "FillBulletHoles", true);
  s.ShowGroupCenter = ReadSettingsBool(ini, kProgram, "ShowGroupCenter", false);
  s.StandardReport = ReadSettingsBool(ini, kProgram, "StandardReport", true);
  s.LargeSampleReport = ReadSettingsBool(ini, kProgram, "LargeSampleReport", true);
  s.RawDataReport = ReadSettingsBool(ini, kProgram, "RawDataReport", true);
  // Applied after all three keys are read: with all three at their default true, only
  // StandardReport stays on.
  KeepOneReportKind(s.StandardReport, s.RawDataReport, s.LargeSampleReport);
  // Only the converted colour is kept here, whereas the heading and curve colours keep their
  // indexes in Settings, which WriteSettings writes back, and are converted into separate globals
  // below.
  s.ColorShade = ColorFromIndex(ini.ReadInteger(kProgram, "ColorShade", 11));
  s.TitleReport = ini.ReadString(kProgram, "TitleReport", "");
  // The float defaults match the single-precision reading, so 2000 and 750 come back exactly when
  // the key is absent or does not convert.
  s.BurstMaxExpRate = ReadSettingsNumber(ini, kProgram, "BurstMaxExpRate", 2000.0f);
  s.BurstMinExpVel = ReadSettingsNumber(ini, kProgram, "BurstMinExpVel", 750.0f);
  s.LoadLabel12 = LeftChars(ini.ReadString(kProgram, "LoadLabel12", "Max Avg Press"), kLoadLabelLength);
  s.LoadLabel13 = LeftChars(ini.ReadString(kProgram, "LoadLabel13", "Avg Velocity"), kLoadLabelLength);
  s.MainFrmLeft = ini.ReadInteger(kProgram, "MainFrmLeft", -99);
  s.MainFrmTop = ini.ReadInteger(kProgram, "MainFrmTop", -99);
  s.SummaryFrmLeft = ini.ReadInteger(kProgram, "SummaryFrmLeft", -99);
  s.SummaryFrmTop = ini.ReadInteger(kProgram, "SummaryFrmTop", -99);
  s.PressFrmLeft = ini.ReadInteger(kProgram, "PressFrmLeft", -99);
  s.PressFrmTop = ini.ReadInteger(kProgram, "PressFrmTop", -99);
  s.TargetFrmLeft = ini.ReadInteger(kProgram, "TargetFrmLeft", -99);
  s.TargetFrmTop = ini.ReadInteger(kProgram, "TargetFrmTop", -99);
  s.SmallTarget = ReadSettingsBool(ini, kProgram, "SmallTarget", true);
  s.ReadTimeoutLong = ini.ReadInteger(kProgram, "ReadTimeoutLong", 200);
  s.ReadTimeoutShort = ini.ReadInteger(kProgram, "ReadTimeoutShort", 60);
  std::string serial = ini.ReadString(kProgram, "TQXDeviceSN", "");
  // A value shorter than 3 characters, a missing key included, leaves TQXDeviceSN as it was.
  if (serial.size() >= 3) s.TQXDeviceSN = serial;
  s.UseEnglishUnits = ReadSettingsBool(ini, kProgram, "UseEnglishUnits", true);
  s.EnableEMsOption = ReadSettingsBool(ini, kProgram, "EnableEMsOption", false);

  HeadingColor = ColorFromIndex(s.ColorHeading);
  CurveColorA = ColorFromIndex(s.ColorPressCurvA);
  CurveColorB = ColorFromIndex(s.ColorPressCurvB);
  OmittedCurveColor = 0xFFFFFF;
  // The temporary file lies in DataFolder, which is the program folder here.
  TempFile = DataFolder + "_tstdat_.tmp";
  CurveStripScale = 0.020757;
  FileTooLargeShown = false;
  LoadedDragTableName.clear();  // the next drag-table load reads its file again
}

// Traces: standard on turns the other two off; standard off with raw and large-sample on keeps raw
// only; standard off with only large-sample on keeps it; all three off turns standard on.
void KeepOneReportKind(bool& standard, bool& raw, bool& largeSample) {
  if (standard || !(raw || largeSample)) {
    standard = true;
    raw = largeSample = false;
  } else if (raw) {
    largeSample = false;
  }
}

// Only the keys below are touched; the auto report and export keys, AllowTestEdit, the filter keys
// and the other keys read by ReadSettings are not written by this function.
void WriteSettings() {
  IniFile ini(SettingsPath());
  // A file that is there but cannot be read is left alone: rewriting it from the few keys
  // written here would lose everything else in it.
  if (ini.ReadFailed()) return;
  const TProgramSettings& s = Settings;

  WriteBool(ini, kBehavior, "AutoOpenPressure", s.AutoOpenPressure);
  WriteBool(ini, kBehavior, "AutoOpenSummary", s.AutoOpenSummary);
  WriteBool(ini, kBehavior, "AutoOpenTarget", s.AutoOpenTarget);
  WriteBool(ini, kBehavior, "Enable Export On Replay", s.EnableExportOnReplay);

  WriteBool(ini, kProgram, "DataDirShots", s.DataDirShots);
  WriteBool(ini, kProgram, "DataDirEquip", s.DataDirEquip);
  WriteBool(ini, kProgram, "DataDirDate", s.DataDirDate);
  WriteBool(ini, kProgram, "DataDirGun", s.DataDirGun);
  WriteBool(ini, kProgram, "DataDirLoad", s.DataDirLoad);
  WriteBool(ini, kProgram, "DataDirOperator", s.DataDirOperator);
  WriteBool(ini, kProgram, "DataDirTestBay", s.DataDirTestBay);
  WriteBool(ini, kProgram, "DataDirSort", s.DataDirSort);
  WriteBool(ini, kProgram, "DataDirSortDate", s.DataDirSortDate);
  WriteBool(ini, kProgram, "DataDirBgnChk", s.DataDirBgnChk);
  WriteInt(ini, kProgram, "DataDirBgnDate", DayNumberText(s.DataDirBgnDate));
  WriteBool(ini, kProgram, "DataDirEndChk", s.DataDirEndChk);
  WriteInt(ini, kProgram, "DataDirEndDate", DayNumberText(s.DataDirEndDate));
  WriteBool(ini, kProgram, "DataDirGunChk", s.DataDirGunChk);
  ini.WriteString(kProgram, "DataDirGunName", s.DataDirGunName);
  WriteBool(ini, kProgram, "DataDirLoadChk", s.DataDirLoadChk);
  ini.WriteString(kProgram, "DataDirLoadName", s.DataDirLoadName);
  ini.WriteString(kProgram, "TestFile", s.TestFile);
  ini.WriteString(kProgram, "CopyFile", s.CopyFile);
  ini.WriteString(kProgram, "GunFile", s.GunFile);
  ini.WriteString(kProgram, "LoadFile", s.LoadFile);
  WriteBool(ini, kProgram, "DataDirGunSort", s.DataDirGunSort);
  WriteBool(ini, kProgram, "DataDirLoadSort", s.DataDirLoadSort);
  // Follows kGridWriteOrder, which names each of 1..17 once, with 16 and 17 placed after 7.
  for (int i : kGridWriteOrder) ini.WriteString(kProgram, GridKey(i), std::to_string(s.GridSetting[i]));
  // Taken from the main window's test-name field, trimmed, not from Settings.DefaultTestTemplate,
  // so whatever that field holds when this runs becomes the next default.
  ini.WriteString(kProgram, "DefaultTestTemplate", TrimText(UI().TestNameFieldText()));
  WriteBool(ini, kProgram, "ColorPrint", s.ColorPrint);
  WriteBool(ini, kProgram, "PreviewMaximized", s.PreviewMaximized);
  WriteBool(ini, kProgram, "UseAltFont", s.UseAltFont);
  WriteBool(ini, kProgram, "PreviewAll", s.PreviewAll);
  WriteBool(ini, kProgram, "FillBulletHoles", s.FillBulletHoles);
  WriteBool(ini, kProgram, "ShowGroupCenter", s.ShowGroupCenter);
  WriteBool(ini, kProgram, "StandardReport", s.StandardReport);
  WriteBool(ini, kProgram, "LargeSampleReport", s.LargeSampleReport);
  WriteBool(ini, kProgram, "RawDataReport", s.RawDataReport);
  // When titles are not allowed the key is not written, so the file keeps its earlier text.
  if (s.AllowReportTitle) ini.WriteString(kProgram, "TitleReport", s.TitleReport);
  WriteInt(ini, kProgram, "ColorPressCurvA", s.ColorPressCurvA);
  WriteInt(ini, kProgram, "ColorPressCurvB", s.ColorPressCurvB);
  WriteInt(ini, kProgram, "ColorHeading", s.ColorHeading);
  // Written with 4 decimals, e.g. 2000 as "2000.0000" with the locale's separator, the form
  // ReadSettingsNumber reads back.
  ini.WriteString(kProgram, "BurstMaxExpRate", SettingsNumberText(s.BurstMaxExpRate));
  ini.WriteString(kProgram, "BurstMinExpVel", SettingsNumberText(s.BurstMinExpVel));
  ini.WriteString(kProgram, "LoadLabel12", s.LoadLabel12);
  ini.WriteString(kProgram, "LoadLabel13", s.LoadLabel13);
  WriteInt(ini, kProgram, "MainFrmLeft", s.MainFrmLeft);
  WriteInt(ini, kProgram, "MainFrmTop", s.MainFrmTop);
  WriteInt(ini, kProgram, "SummaryFrmLeft", s.SummaryFrmLeft);
  WriteInt(ini, kProgram, "SummaryFrmTop", s.SummaryFrmTop);
  WriteInt(ini, kProgram, "PressFrmLeft", s.PressFrmLeft);
  WriteInt(ini, kProgram, "PressFrmTop", s.PressFrmTop);
  WriteInt(ini, kProgram, "TargetFrmLeft", s.TargetFrmLeft);
  WriteInt(ini, kProgram, "TargetFrmTop", s.TargetFrmTop);
  WriteBool(ini, kProgram, "SmallTarget", s.SmallTarget);
  WriteBool(ini, kProgram, "UseEnglishUnits", s.UseEnglishUnits);

  ini.Save();
}

// Both flags are cleared first, so a missing file leaves them false along with FileErrorState 2.
void ReadAutoReportExportSettings() {
  ReportFolderExists = false;
  ExportFolderExists = false;
  DataFolder = ProgramFolder;
  if (!FileExists(SettingsPath())) {
    FileErrorState = 2;
    return;
  }
  ReadReportExportKeys(IniFile(SettingsPath()));
}

// Filter 1 and the forced filter are always offered; the others only when their key in [Pressure
// Filters] is true. With FilterPressureA or FilterPressureB on and FilterPoles1To3 from 1 to 3,
// the forced filter is FilterPoles1To3 + 1, e.g. 2 poles force filter 3; otherwise forced stays 1.
void FillPressureFilterLists() {
  DataFolder = ProgramFolder;
  IniFile ini(SettingsPath());
  const TProgramSettings& s = Settings;
  const bool forcedFilter = s.FilterPressureA || s.FilterPressureB;
  const bool forcedPoles = forcedFilter && s.FilterPoles1To3 >= 1 && s.FilterPoles1To3 <= 3;

  int forced = 1;
  if (forcedPoles) forced = s.FilterPoles1To3 + 1;

  // Offered filters, in alphabetical order of their display names.
  std::vector<FilterListItem> items;
  for (int i = 0; i < static_cast<int>(FilterKeyNames.size()); ++i) {
    if (i != 1 && i != forced && !ReadSettingsBool(ini, kSectionPressureFilters, FilterKeyNames[i], false))
      continue;
    FilterListItem item{FilterDisplayNames[i], i};
    auto at = items.begin();
    int order = 1;
    while (at != items.end() && (order = UpperAscii(at->text).compare(UpperAscii(item.text))) < 0) ++at;
    // A display name equal to one already listed, ignoring case, is skipped, so the lowest index
    // with that name is the one kept.
    if (at != items.end() && order == 0) continue;
    items.insert(at, item);
  }
  UI().SetPressureFilterLists(items);

  // The default: the first key set true, in file order, when it names one of the filters.
  for (const auto& [key, value] : ini.ReadSection(kSectionPressureFilters)) {
    if (value.empty() || !TextToBool(value)) continue;
    for (int i = 0; i < static_cast<int>(FilterKeyNames.size()); ++i)
      if (key == FilterKeyNames[i]) DefaultPressFilter = i;
    break;
  }
  if (forcedPoles) DefaultPressFilter = s.FilterPoles1To3 + 1;
  // A value outside 1..8, e.g. 0 or 9, falls back to 1.
  if (DefaultPressFilter < 1 || DefaultPressFilter > 8) DefaultPressFilter = 1;
}
