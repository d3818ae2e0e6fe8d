// The commands of the main window's tool bar and menus: the setup menu with the template and
// test editing steps and the gun and load storage of the parameter page (MainCommandsSetup.cpp), the
// Replay and Printout buttons, the Tools menu and the data-file items (MainCommandsFiles.cpp), and
// the Options and Help menus with the folder wizard and the user manual (MainCommandsOptions.cpp).
//
// The main window creates one at its creation (WireCommands, MainCommands.cpp), which connects the
// handlers to the window's components; MainCommands() finds it. Every browser, dialog and report
// window a command opens is created, shown modally and freed by the handler.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "MainCommandsLogic.h"

class QAction;
class QFileDialog;
class QMenu;
class TPrjMainForm;

class TMainCommands : public QObject {
  Q_OBJECT
 public:
  explicit TMainCommands(TPrjMainForm& form);

  // ---- Setup menu, templates and gun/load storage
  void bbnSetup1Click();
  void EditCurrentClick();
  void pmLoadTemplateClick();
  void Modifyatest1Click();
  void bbnMeasurementsNextClick();
  void bbnMeasurementsCancelClick();
  void bbnParamBackClick();
  void bbnParamCancelClick();
  void bbnParamFinishClick();
  void sbnGunNameClick();
  void sbnLoadNameClick();
  void pmLoadClick();
  void pmSaveClick();
  void sbnDragTableClick();
  void sbnCalcBaroPressClick();
  void sbnCalcHumidityClick();
  void sbnViewPrintout0Click();
  void sbnViewEquipment4Click();
  void LimitTimeBase();
  void LockModifyFields();
  void CancelSetup();

  // ---- File and tools commands
  void bbnTools1Click();
  void bbnReplayTest1Click();
  void bbnPrintout1Click();
  void Copytests1Click();
  void DelGunClick();
  void DelLoadClick();
  void DelTestClick();
  void DelTemplatesClick();
  void ExportReportsDataClick();
  void RenameTestsClick();
  void Currentgunfile1Click();
  void Crrentloadfile1Click();
  void Currenttestfile1Click();
  void Newgunfile1Click();
  void Newloadfile1Click();
  void Newtestfile1Click();

  // ---- Options and help menus
  void bbnOptions1Click();
  void Pressurewindow1Click();
  void Summarywindow1Click();
  void Targetwindow1Click();
  void HeadingColorClick(int index);  // Gray3 .. White3
  void CurveAColorClick(int index);   // Black1, Blue1, Green1, Red1
  void CurveBColorClick(int index);   // Black3, Blue3, Green4, Red3
  void EnableExportOnReplayClick();
  void EnglishUnits1Click();
  void MetricUnits1Click();
  void PrintoutOptionClick(QAction* item, bool& setting);  // ColorPrinter .. AlternateFont
  void ReportKindClick(ReportKindItem item);               // StandardReport, RawDataReport, ...
  void SetReportTitleClick();
  void QuellonUsersManualClick();
  void AutoSaveReportClick();
  void Autoexportdataoption1Click();
  void AnnounceUnitsChange();

  // The record browser in a mode; its PickResult.
  int Browse(int mode, bool templates);
  // OpenDialogTools or SaveDialog1 at the file of a setting, with a title; the chosen file, or
  // empty when the operator cancelled.
  std::string ChooseFile(QFileDialog* dialog, const std::string& title, const std::string& setting);

 private:
  void ShowMeasurementsScreen();
  void ShowParametersScreen();
  void ShowMainScreen();
  // ModifyMode off; after a modify the setup page is refreshed, which unlocks its equipment.
  void EndModifyMode();
  void SaveNamedRecord(bool gun);
  void ChooseCurrentFile(DataFileKind kind);
  void NewDataFile(DataFileKind kind);
  void RunWizard(const char* mode);
  void SetReportKindMarks(const TReportKinds& marks);
  QAction* Item(const char* name);

  TPrjMainForm& form_;
};

// The commands of the main window, or nullptr.
TMainCommands* MainCommands();
