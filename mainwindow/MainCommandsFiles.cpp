// The commands on stored records and files: Replay and Printout, the Tools menu (copy, delete,
// export, rename) and the setup menu's choice and creation of the current gun, load and test
// files.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "Cp1252.h"
#include "DataDir.h"
#include "FileNames.h"
#include "Helpers.h"
#include "MainCommands.h"
#include "Prj_main.h"
#include "RecordFiles.h"
#include "RenameTests.h"
#include "RptCtrl.h"
#include "Settings.h"
#include "TestingPage.h"

namespace {

// The main window disabled with the hourglass for a scope.
class WindowBusy {
 public:
  // Disabling the whole window keeps other commands from starting while the copy loop pumps events
  // through ProcessMessages. The destructor enables it again and drops the hourglass on every way
  // out of the scope, early returns included.
  explicit WindowBusy(QWidget& w) : w_(w) {
    w_.setEnabled(false);
    TPrjMainForm::SetHourglass(true);
  }
  ~WindowBusy() {
    w_.setEnabled(true);
    TPrjMainForm::SetHourglass(false);
  }

 private:
  QWidget& w_;
};

}  // namespace

// Opens the dialog in the folder of the file the setting names, with that file preselected. The
// result is the first selected path in the program's byte form, or empty when the dialog is
// cancelled, nothing is selected or the folder cannot be made. Every caller reads empty as
// "nothing chosen".
std::string TMainCommands::ChooseFile(QFileDialog* dialog, const std::string& title,
                                      const std::string& setting) {
  const QFileInfo current(FileNameText(setting));
  dialog->setWindowTitle(FromCp1252(title));
  dialog->setDirectory(current.absolutePath());
  dialog->selectFile(current.fileName());
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return {};
  const std::string chosen = FileNameBytes(files.first());
  // The folder is made when it is missing; EnsureFolder tells why it could not be.
  if (!EnsureFolder(FileNameBytes(QFileInfo(files.first()).absolutePath()))) return {};
  return chosen;
}

void TMainCommands::bbnTools1Click() {
  form_.PopupBelow(form_.Controls.PopupMenuTools, form_.Controls.bbnTools1);
}

void TMainCommands::bbnReplayTest1Click() {
  // The auto report and export settings are read again here because the folder wizard may have
  // rewritten their keys since they were last read.
  ReadAutoReportExportSettings();
  form_.Controls.NotebookSetup->setCurrentIndex(0);
  form_.EnableSetupEdits(false);
  // Only a pick result of 0 goes on; any other result leaves the setup page as it was set above.
  if (Browse(2, false) != 0) return;
  TTestingPage* page = form_.TestingPage();
  if (!page) return;
  // The callback shows the replayed test record and refreshes the setup. When it runs is decided
  // by StartReplay.
  page->Loop().StartReplay([this] {
    form_.ShowTestRecord();
    form_.RefreshSetup();
  });
}

void TMainCommands::bbnPrintout1Click() {
  form_.Controls.NotebookSetup->setCurrentIndex(0);
  form_.EnableSetupEdits(false);
  const int picked = Browse(3, false);
  PrintRequest = true;
  if (picked != 0) return;
  if (SelectionList.empty()) {
    UI().ShowMessage("No tests were selected for printing", MsgKind::Information, MsgButtons::Ok);
    return;
  }
  // Of the four requests only PrintRequest is on when the report window opens, so the window
  // prints the tests in SelectionList.
  TitleRequest = AutoReportRequest = AutoExportRequest = false;
  ShowReportWindow(&form_);
}

void TMainCommands::DelGunClick() {
  Browse(7, false);
}

void TMainCommands::DelLoadClick() {
  Browse(9, false);
}

void TMainCommands::DelTestClick() {
  Browse(5, false);
}

// Mode 5 serves both deleting tests and deleting templates; the templates flag is the only
// difference between the two commands.
void TMainCommands::DelTemplatesClick() {
  Browse(5, true);
}

void TMainCommands::RenameTestsClick() {
  form_.EnableSetupEdits(false);
  if (Browse(11, false) != 0) return;
  TFormRename rename(&form_);
  rename.exec();
}

// Before any browsing, the command refuses unless both outputs are ready. That way the operator is
// never asked to pick tests that cannot be exported.
void TMainCommands::ExportReportsDataClick() {
  ReadAutoReportExportSettings();
  const AutoOutputs state = CurrentAutoOutputs();
  if (state != AutoOutputs::Ready) {
    UI().ShowMessage(AutoOutputsMessage(state), MsgKind::Information, MsgButtons::Ok);
    return;
  }
  if (Browse(4, false) != 0) return;
  if (SelectionList.empty()) {
    UI().ShowMessage("No tests were selected", MsgKind::Information, MsgButtons::Ok);
    return;
  }
  TitleRequest = false;
  PrintRequest = false;
  // Export copies both auto-output choices from the settings, whereas Printout and Replay set them
  // otherwise.
  AutoExportRequest = Settings.AutoExportTest;
  AutoReportRequest = Settings.AutoGenerateReport;
  ShowReportWindow(&form_);
}

void TMainCommands::Copytests1Click() {
  if (Browse(10, false) != 0) return;
  if (SelectionList.empty()) {
    UI().ShowMessage("No tests were selected to copy", MsgKind::Information, MsgButtons::Ok);
    return;
  }
  const TSelectionList selection = SelectionList;
  // Cancel ends the command. No lets the operator pick another copy file, which is kept only when
  // CopyFileRefusals returns nothing, and then asks again. Yes goes on only when the copy file is
  // not the current test file.
  for (;;) {
    const MsgResult answer = UI().ShowMessage(CopyQuestionText(selection.size(), Settings.CopyFile),
                                              MsgKind::Confirmation, MsgButtons::YesNoCancel);
    if (answer == MsgResult::Cancel) return;
    if (answer == MsgResult::No) {
      auto* dialog = form_.OpenDialogTools();
      const std::string chosen = ChooseFile(dialog, "Select File To Copy To", Settings.CopyFile);
      if (chosen.empty()) continue;
      const std::vector<std::string> refusals = CopyFileRefusals(chosen, Settings.TestFile);
      for (const std::string& box : refusals) UI().ShowMessage(box, MsgKind::Error, MsgButtons::Ok);
      if (refusals.empty()) Settings.CopyFile = chosen;
      continue;
    }
    // Yes: never into the current test file, whatever the settings call the copy file.
    if (SameDataFile(Settings.CopyFile, Settings.TestFile)) {
      UI().ShowMessage(kCopyToCurrentText, MsgKind::Error, MsgButtons::Ok);
      continue;
    }
    break;
  }
  form_.FieldsToTestRecord();
  TCopyOutcome outcome;
  {
    // The caption counts the records on the disk; the busy cursor shows from the start.
    WindowBusy busy(form_);
    auto show = [this](std::size_t done, std::size_t total) {
      form_.UpdateCaption(CopyProgressText(done, total));
      UI().ProcessMessages();
    };
    // The caption shows "0 of n" before the first record is copied, so progress is visible from
    // the start.
    show(0, selection.size());
    outcome = CopyTestRecords(selection, Settings.TestFile, Settings.CopyFile, show);
    // With no argument the caption returns to normal while the window is still disabled.
    form_.UpdateCaption();
  }
  const std::string text = CopyResultText(outcome, Settings.CopyFile);
  // A state of 0 gives an information box; any other state gives an error box.
  UI().ShowMessage(text, outcome.state == 0 ? MsgKind::Information : MsgKind::Error, MsgButtons::Ok);
}

// ---- The current data files

void TMainCommands::ChooseCurrentFile(DataFileKind kind) {
  // The setting is a reference into the settings. It is replaced only when ChosenFileRefusals
  // returns no refusal, and each refusal is shown as its own error box.
  const TDataFileTexts& t = DataFileTexts(kind);
  std::string& setting = DataFileSetting(kind);
  const std::string chosen = ChooseFile(form_.OpenDialogTools(), t.ChooseTitle, setting);
  if (chosen.empty()) return;
  const std::vector<std::string> refusals = ChosenFileRefusals(kind, chosen);
  for (const std::string& box : refusals) UI().ShowMessage(box, MsgKind::Error, MsgButtons::Ok);
  if (refusals.empty()) setting = chosen;
}

void TMainCommands::NewDataFile(DataFileKind kind) {
  const TDataFileTexts& t = DataFileTexts(kind);
  std::string& setting = DataFileSetting(kind);
  QFileDialog* dialog = form_.SaveDialog1();
  // It asks nothing about an existing file: the command refuses that itself.
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  const std::string chosen = ChooseFile(dialog, t.NewTitle, setting);
  if (chosen.empty()) return;
  if (FileExists(chosen)) {
    UI().ShowMessage(t.Exists, MsgKind::Error, MsgButtons::Ok);
    return;
  }
  // The setting names the new path before the file is created, so it still names that path when
  // CreateNewDataFile fails.
  setting = chosen;
  if (!CreateNewDataFile(kind, chosen)) UI().ShowMessage(t.CreateFailed, MsgKind::Error, MsgButtons::Ok);
}

void TMainCommands::Currentgunfile1Click() {
  ChooseCurrentFile(DataFileKind::Gun);
}
void TMainCommands::Crrentloadfile1Click() {
  ChooseCurrentFile(DataFileKind::Load);
}
void TMainCommands::Currenttestfile1Click() {
  ChooseCurrentFile(DataFileKind::Test);
}
void TMainCommands::Newgunfile1Click() {
  NewDataFile(DataFileKind::Gun);
}
void TMainCommands::Newloadfile1Click() {
  NewDataFile(DataFileKind::Load);
}
void TMainCommands::Newtestfile1Click() {
  NewDataFile(DataFileKind::Test);
}
