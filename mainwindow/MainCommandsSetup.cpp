// The setup menu: editing the current template, loading a stored one, modifying a stored test,
// the measurement and parameter steps with Finish, Back and Cancel, and on the parameter page the
// gun and load storage, the drag-table choice, the two calculators and the picture buttons.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "AbosPres.h"
#include "Cp1252.h"
#include "DataDir.h"
#include "DragTbl.h"
#include "Helpers.h"
#include "MainCommands.h"
#include "MainWindowState.h"
#include "ParameterValues.h"
#include "Prj_main.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "Settings.h"
#include "UpDown.h"
#include "WetBulb.h"

namespace {

// These are page indices of NotebookSetup and must match the order of its pages; the parameters
// page is the first.
constexpr int kMeasurementsPage = 1;  // NotebookSetup "Select Measurements"
constexpr int kParametersPage = 0;    // NotebookSetup "Enter Parameters"
constexpr int kPrintoutHeadingPage = 4;

// The hourglass for a scope, put back before a box and at its end.
class Hourglass {
 public:
  Hourglass() { TPrjMainForm::SetHourglass(true); }
  ~Hourglass() { TPrjMainForm::SetHourglass(false); }
  void Off() { TPrjMainForm::SetHourglass(false); }
  void On() { TPrjMainForm::SetHourglass(true); }
};

// The load/save menu of the gun or load record: left of the name button of its panel, below the
// top of the test panel.
void PopupLoadSaveMenu(TPrjMainForm& form, QWidget* panel, QWidget* button) {
  // The menu's x is the panel's left edge within the form plus the button's x minus 48, and its y
  // is the test panel's top plus 60, moved to screen coordinates by the form's origin. For
  // example, a panel at x 300, a button at x 120 and a test panel at y 40 give form origin + (372,
  // 100).
  QWidget* test = form.Controls.PanelTest;
  const QPoint origin = form.mapToGlobal(QPoint(0, 0));
  const QPoint panelAt = panel->mapTo(&form, QPoint(0, 0));
  const QPoint testAt = test->mapTo(&form, QPoint(0, 0));
  form.Controls.PopupMenuLoadSave->popup(origin + QPoint(panelAt.x() + button->x() - 48, testAt.y() + 60));
}

}  // namespace

// The browser reads its mode and the templates flag from these globals. PickResult is preset to 2,
// so 2 comes back unless the browser stores another value. The browser is destroyed in its own
// block before the result is read.
int TMainCommands::Browse(int mode, bool templates) {
  DataDirTemplates = templates;
  DataDirMode = mode;
  PickResult = 2;
  {
    TDataDirForm browser(&form_);
    browser.exec();
  }
  return PickResult;
}

void TMainCommands::ShowMeasurementsScreen() {
  form_.Controls.NotebookTools->setCurrentIndex(TPrjMainForm::kPickMeasurementsTools);
  form_.Controls.NotebookSetup->setCurrentIndex(kMeasurementsPage);
  // Both ways into this screen leave its Back button disabled.
  form_.Controls.bbnMeasurementsBack->setEnabled(false);
}

void TMainCommands::ShowParametersScreen() {
  form_.Controls.NotebookTools->setCurrentIndex(TPrjMainForm::kEnterParametersTools);
  form_.Controls.NotebookSetup->setCurrentIndex(kParametersPage);
}

void TMainCommands::ShowMainScreen() {
  form_.ShowScreen(TPrjMainForm::kMainScreen);
  form_.Controls.NotebookSetup->setCurrentIndex(kParametersPage);
}

void TMainCommands::bbnSetup1Click() {
  // Each opening of the setup menu refreshes EightMsAllowed from the settings and ends any modify
  // mode. An auto-output item is marked only when its setting is on and its folder exists.
  EightMsAllowed = Settings.EnableEMsOption;
  ModifyMode = false;
  form_.Controls.Modifyatest1->setVisible(Settings.AllowTestEdit);
  ReadAutoReportExportSettings();
  form_.Controls.AutoSaveReport->setChecked(Settings.AutoGenerateReport && ReportFolderExists);
  form_.Controls.Autoexportdataoption1->setChecked(Settings.AutoExportTest && ExportFolderExists);
  form_.PopupBelow(form_.Controls.PopupMenuSetup, form_.Controls.bbnSetup1);
}

void TMainCommands::LimitTimeBase() {
  TUpDown* updown = form_.Controls.UpDownTimeBase;
  QLineEdit* text = form_.Controls.EditTimeBase;
  // The up-down's upper limit is 15 when 8 is allowed and 10 otherwise. A time base text of "8"
  // that is no longer allowed becomes "4", with position 10.
  if (EightMsAllowed) {
    updown->SetRange(updown->Min(), 15);
  } else {
    updown->SetRange(updown->Min(), 10);
    if (text->text().trimmed() == "8") {
      text->setText("4");
      updown->SetPosition(10);
    }
  }
}

void TMainCommands::EditCurrentClick() {
  LimitTimeBase();
  // The fields are stored into CurrentTest before the backup is taken, so Cancel restores the
  // edits as they were on the screen.
  form_.FieldsToTestRecord();
  TestBackup = CurrentTest;
  ShowMeasurementsScreen();
  form_.EnableSetupEdits(true);
  form_.RefreshParameterPage();
  form_.UpdateCaption("Setup Testing Template");
  // A new template always starts in group 0; bbnParamFinishClick sets the group to 0 again before
  // saving.
  form_.Controls.EditTestGroup->setText("0");
}

void TMainCommands::pmLoadTemplateClick() {
  LimitTimeBase();
  form_.Controls.NotebookSetup->setCurrentIndex(kParametersPage);
  form_.EnableSetupEdits(false);
  if (Browse(1, true) != 0) return;
  form_.ShowTestRecord();
  form_.RefreshSetup();
  form_.EnableSetupEdits(false);
}

// The first backup covers a pick that is given up. After a pick, TestBackup is taken again, so
// Cancel during the modify returns to CurrentTest as the browser left it.
void TMainCommands::Modifyatest1Click() {
  LimitTimeBase();
  form_.FieldsToTestRecord();
  TestBackup = CurrentTest;
  form_.Controls.NotebookSetup->setCurrentIndex(kParametersPage);
  form_.EnableSetupEdits(false);
  if (Browse(1, false) != 0) return;
  TestBackup = CurrentTest;
  form_.ShowTestRecord();
  ShowMeasurementsScreen();
  ModifyMode = true;
  form_.RefreshSetup();
  form_.EnableSetupEdits(true);
  form_.Controls.bbnMeasurementsBack->setEnabled(false);
  form_.UpdateCaption("Modify Existing Test");
}

void TMainCommands::bbnMeasurementsNextClick() {
  // Next is refused when no measurement is selected. In modify mode the identity fields are locked
  // after the page refresh.
  if (!AnyTestMeasurement(MeasurementFlags)) {
    UI().ShowMessage("At least one measurement must be selected\r\nor else there's nothing to test.",
                     MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  ShowParametersScreen();
  form_.EnableSetupEdits(true);
  form_.RefreshParameterPage();
  if (ModifyMode) LockModifyFields();
}

void TMainCommands::LockModifyFields() {
  // The page is refreshed first and the fields disabled after it, so the lock is the last state
  // applied to them.
  form_.RefreshParameterPage();
  const TMainComponents& c = form_.Controls;
  for (QWidget* w : std::initializer_list<QWidget*>{
           c.EditTestName, c.EditTestGroup, c.EditGunName, c.sbnGunName, c.EditLoadName, c.sbnLoadName,
           c.EditDate, c.EditTime, c.EditTimeBase, form_.Controls.UpDownTimeBase})
    w->setEnabled(false);
}

void TMainCommands::bbnParamBackClick() {
  form_.Controls.NotebookTools->setCurrentIndex(TPrjMainForm::kPickMeasurementsTools);
  form_.Controls.NotebookSetup->setCurrentIndex(kMeasurementsPage);
}

void TMainCommands::bbnMeasurementsCancelClick() {
  CancelSetup();
}

void TMainCommands::bbnParamCancelClick() {
  CancelSetup();
}

// Yes restores the backup taken when the edit or modify began. Both answers return to the main
// screen, end modify mode and disable the setup edits.
void TMainCommands::CancelSetup() {
  if (UI().ShowMessage("Do you want to restore prior settings and values?", MsgKind::Confirmation,
                       MsgButtons::YesNo) == MsgResult::Yes) {
    CurrentTest = TestBackup;
    form_.ShowTestRecord();
    form_.RefreshSetup();
  }
  ShowMainScreen();
  EndModifyMode();
  form_.RefreshParameterPage();
  form_.EnableSetupEdits(false);
  form_.UpdateCaption();
}

void TMainCommands::EndModifyMode() {
  // ModifyMode is cleared before RefreshSetup, so the refresh sees it off.
  const bool modifying = ModifyMode;
  ModifyMode = false;
  // The equipment the modify locked is free again for the next setup.
  if (modifying) form_.RefreshSetup();
}

void TMainCommands::bbnParamFinishClick() {
  TSetupFields& f = form_.Fields();
  // Names under two characters after trimming are refused before any file access, and the page
  // stays as it is.
  if (TrimText(f.Text("EditTestName")).size() < 2) {
    UI().ShowMessage("The test template must have a unique name\r\nof at least two characters in length.",
                     MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  Hourglass busy;
  if (!ModifyMode) f.SetText("EditTestGroup", "0");
  FileErrorState = 0;
  int target = 0;
  bool save = true;
  // A modify must find its own record by name and group, and writes over that record. A new
  // template is looked up by name in group 0, and target stays 0 when nothing is found.
  if (ModifyMode) {
    if (!FindTestRecord(Settings.TestFile, CurrentTest.TestName.text(), CurrentTest.Group)) {
      busy.Off();
      UI().ShowMessage("Couldn't locate the test you are editing.\r\nError No: 0013", MsgKind::Error,
                       MsgButtons::Ok);
      ShowMainScreen();
      EndModifyMode();
      form_.EnableSetupEdits(false);
      form_.UpdateCaption();
      return;
    }
    target = FoundRecord;
  } else if (const bool found = FindTestRecord(Settings.TestFile, f.Text("EditTestName"), 0);
             !found && FileErrorState != FileState::None && FileErrorState != FileState::NoSuchRecord) {
    // The search could not read the file (an old file left unconverted, a foreign or unreadable
    // one): whether the template is stored already is not known, and appending it could store
    // it twice. Nothing is written; the page stays for another try or Cancel.
    busy.Off();
    UI().ShowMessage(
        "Error reported while saving record.\r\n\r\nError Code: " + std::to_string(FileErrorState),
        MsgKind::Warning, MsgButtons::Ok);
    return;
  } else if (found) {
    target = FoundRecord;
    busy.Off();
    // Yes to the first question tests with the changes unsaved. No to both questions returns with
    // the page unchanged, and No then Yes overwrites the found record.
    if (UI().ShowMessage("This test template name already exists!\r\n\r\nDo you want to use your changes for "
                         "testing without saving them to the existing test template?",
                         MsgKind::Warning, MsgButtons::YesNo) == MsgResult::Yes) {
      save = false;
    } else if (UI().ShowMessage(
                   "This test template name already exists!\r\n\r\nIf authorized to do so, do you "
                   "want to overwrite the existing test template?",
                   MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes) {
      return;
    }
    busy.On();
  }
  form_.StampSetupDate();
  form_.CheckTestFields();
  // The load labels are compared only for a new template, after ClearTestRecord. The operator may
  // switch both labels to the settings' values.
  if (!ModifyMode) {
    ClearTestRecord();
    QLabel* label12 = form_.Controls.LabelLoad12;
    QLabel* label13 = form_.Controls.LabelLoad13;
    if (ToCp1252(label12->text()) != Settings.LoadLabel12 ||
        ToCp1252(label13->text()) != Settings.LoadLabel13) {
      busy.Off();
      const std::string question =
          "The optional load labels are different than the current labels.\r\nDo you want to change to \"" +
          Settings.LoadLabel12 + "\" and \"" + Settings.LoadLabel13 + "\"?";
      if (UI().ShowMessage(question, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
        label12->setText(FromCp1252(Settings.LoadLabel12));
        label13->setText(FromCp1252(Settings.LoadLabel13));
      }
      busy.On();
    }
  }
  form_.FieldsToTestRecord();
  // The record is marked as edited only when it was stored through a modify.
  CurrentTest.Edited = ModifyMode;
  // The error state is reset so that the box below reports only the write.
  FileErrorState = 0;
  if (save) WriteTestRecord(Settings.TestFile, target);

  ShowMainScreen();
  busy.Off();
  EndModifyMode();
  form_.RefreshParameterPage();
  form_.EnableSetupEdits(false);
  form_.UpdateCaption();
  // When the changes were not saved, no result box follows.
  if (!save) return;
  if (FileErrorState != 0)
    UI().ShowMessage(
        "Error reported while saving record.\r\n\r\nError Code: " + std::to_string(FileErrorState),
        MsgKind::Warning, MsgButtons::Ok);
  else
    UI().ShowMessage("Test record saved.\r\n\r\nNo errors reported.", MsgKind::Information, MsgButtons::Ok);
}

// ---- Gun and load storage

void TMainCommands::sbnGunNameClick() {
  // The one load/save menu is shared by both panels. LoadSaveGun records which panel opened it for
  // pmLoadClick and pmSaveClick.
  LoadSaveGun = true;
  PopupLoadSaveMenu(form_, form_.Controls.PanelGun, form_.Controls.sbnGunName);
}

void TMainCommands::sbnLoadNameClick() {
  LoadSaveGun = false;
  PopupLoadSaveMenu(form_, form_.Controls.PanelLoad, form_.Controls.sbnLoadName);
}

void TMainCommands::pmLoadClick() {
  // The gun browser uses mode 6 and the load browser mode 8. The record is shown only after a
  // result of 0.
  if (Browse(LoadSaveGun ? 6 : 8, false) != 0) return;
  if (LoadSaveGun)
    form_.ShowGunRecord();
  else
    form_.ShowLoadRecord();
}

void TMainCommands::pmSaveClick() {
  SaveNamedRecord(LoadSaveGun);
}

// A name of one trimmed character or less is refused. Any error while searching stops before
// anything is written. An existing name is overwritten only after Yes. The fields are checked and
// stored into the record just before the write.
void TMainCommands::SaveNamedRecord(bool gun) {
  TSetupFields& f = form_.Fields();
  const char* word = gun ? "Gun" : "Load";
  const char* lower = gun ? "gun" : "load";
  const std::string name = f.Text(gun ? "EditGunName" : "EditLoadName");
  const std::string& file = gun ? Settings.GunFile : Settings.LoadFile;
  if (TrimText(name).size() <= 1) {
    UI().ShowMessage(std::string("The ") + word +
                         " template must have a unique name\r\nof at least two characters in length",
                     MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  Hourglass busy;
  FileErrorState = 0;
  const bool found = gun ? FindGunRecord(file, name) : FindLoadRecord(file, name);
  if (FileErrorState != 0) {
    busy.Off();
    UI().ShowMessage(std::string("Errors trying to access ") + lower + " file:\r\n" + file + "\r\nThe " +
                         word + " template is NOT saved!\r\nError No: " + (gun ? "0014" : "0015"),
                     MsgKind::Error, MsgButtons::Abort);
    return;
  }
  int target = 0;
  if (found) {
    target = FoundRecord;
    busy.Off();
    if (UI().ShowMessage(
            std::string("This ") + lower +
                " template name already exists!\r\n\r\nDo you want to overwrite existing template?",
            MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
      return;
    busy.On();
  }
  if (gun) {
    form_.CheckGunFields();
    form_.FieldsToGunRecord();
  } else {
    form_.CheckLoadFields();
    form_.FieldsToLoadRecord();
  }
  // The error state is reset so that the box below reports only the write.
  FileErrorState = 0;
  if (gun)
    WriteGunRecord(file, target);
  else
    WriteLoadRecord(file, target);
  busy.Off();
  if (FileErrorState != 0)
    UI().ShowMessage(
        "Error reported while saving template.\r\n\r\nError Code: " + std::to_string(FileErrorState),
        MsgKind::Warning, MsgButtons::Ok);
  else
    UI().ShowMessage(std::string(word) + " template saved.\r\n\r\nNo errors reported.", MsgKind::Information,
                     MsgButtons::Ok);
}

// ---- Dialogs and pictures of the parameter page

void TMainCommands::sbnDragTableClick() {
  TFormDragTbl dialog(&form_);
  dialog.exec();
}

void TMainCommands::sbnCalcBaroPressClick() {
  TFormAbsoPres dialog(&form_);
  dialog.exec();
}

void TMainCommands::sbnCalcHumidityClick() {
  TFormWetBulb dialog(&form_);
  dialog.exec();
}

void TMainCommands::sbnViewPrintout0Click() {
  form_.Controls.NotebookEquipment1->setCurrentIndex(kPrintoutHeadingPage);
}

void TMainCommands::sbnViewEquipment4Click() {
  // Without a third screen, picture pages 1 to 3 move up by 4. For example, EquipmentPicture 2
  // shows page 6, and any other value is shown as it is.
  int page = EquipmentPicture;
  // Without a third screen the pictures of two screens.
  if (!MeasurementFlags.EquipThreeScreens && page >= 1 && page <= 3) page += 4;
  form_.Controls.NotebookEquipment1->setCurrentIndex(page);
}
