// Every value of the settings file "qlnparam.ini", one field per key, named like the key
// without blanks. Read by ReadSettings, written back by WriteSettings.
#pragma once

#include <string>

#include "Records.h"

using TColor = unsigned int;  // $RRGGBB

struct TProgramSettings {
  // [Program Behavior]
  bool AllowReportTitle = false;
  bool AllowTestEdit = false;
  bool AutoOpenPressure = false;
  bool AutoOpenSummary = false;
  bool AutoOpenTarget = false;
  bool EnableExportOnReplay = false;  // "Enable Export On Replay"
  bool AddRawToStdExcel = false;
  bool FilterPressureA = false;
  bool FilterPressureB = false;
  int FilterPoles1To3 = 0;
  bool AutoGenerateReport = false;  // "Auto Generate Report"
  std::string AutoReportFolder;     // "Auto Report Folder"
  bool AutoExportTest = false;      // "Auto Export Test"
  std::string AutoExportFolder;     // "Auto Export Folder"

  // [Program Settings]
  bool DataDirShots = false;
  bool DataDirEquip = false;
  bool DataDirDate = false;
  bool DataDirGun = false;
  bool DataDirLoad = false;
  bool DataDirOperator = false;
  bool DataDirTestBay = false;
  bool DataDirSort = false;
  bool DataDirSortDate = false;
  bool DataDirBgnChk = false;
  bool DataDirEndChk = false;
  TDateTime DataDirBgnDate = 0;
  TDateTime DataDirEndDate = 0;
  bool DataDirGunChk = false;
  bool DataDirLoadChk = false;
  std::string DataDirGunName;
  std::string DataDirLoadName;
  bool DataDirGunSort = false;
  bool DataDirLoadSort = false;
  std::string TestFile;
  std::string CopyFile;
  std::string GunFile;
  std::string LoadFile;
  std::string DateFormat;
  int GridSetting[18] = {};  // GridSetting1 .. GridSetting17 at [1..17]; [0] unused
  int TargetHoleSize = 0;
  std::string DefaultTestTemplate;
  int ColorHeading = 0;
  int ColorPressCurvA = 0;
  int ColorPressCurvB = 0;
  bool ColorPrint = false;
  bool PreviewMaximized = false;
  bool UseAltFont = false;
  bool PreviewAll = false;
  bool FillBulletHoles = false;
  bool ShowGroupCenter = false;
  bool StandardReport = false;
  bool LargeSampleReport = false;
  bool RawDataReport = false;
  TColor ColorShade = 0;  // the colour itself, from the key's colour index
  std::string TitleReport;
  double BurstMaxExpRate = 0;
  double BurstMinExpVel = 0;
  std::string LoadLabel12;
  std::string LoadLabel13;
  int MainFrmLeft = 0;
  int MainFrmTop = 0;
  int SummaryFrmLeft = 0;
  int SummaryFrmTop = 0;
  int PressFrmLeft = 0;
  int PressFrmTop = 0;
  int TargetFrmLeft = 0;
  int TargetFrmTop = 0;
  bool SmallTarget = false;
  int ReadTimeoutLong = 0;
  int ReadTimeoutShort = 0;
  std::string TQXDeviceSN;
  bool UseEnglishUnits = false;
  bool EnableEMsOption = false;

  bool operator==(const TProgramSettings&) const = default;
};
