// Program start and the window shell: creation (start-up order), first activation (position,
// splash, recovery of a test left by a crash), closing, screens and caption, the fatal-error
// exit and the safety timer.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "About.h"
#include "Cp1252.h"
#include "CrashRecovery.h"
#include "FramePosition.h"
#include "Helpers.h"
#include "LoadOptn.h"
#include "MainWindowState.h"
#include "ModalAboveOnTop.h"
#include "OldFileConversion.h"
#include "PlaceFormOnDesktop.h"
#include "Prj_main.h"
#include "RecordFiles.h"
#include "Settings.h"
#include "TestNote.h"
#include "USBUnit.h"
#include "Units.h"

namespace {
TPrjMainForm* gForm = nullptr;
TPrjMainForm::FileConverterFn gConverter = nullptr;
}  // namespace

TPrjMainForm* PrjMainForm() {
  return gForm;
}

void TPrjMainForm::SetFileConverter(FileConverterFn converter) {
  gConverter = converter;
}

TPrjMainForm::TPrjMainForm(const TMainFormOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
  // The result windows stay on top; the dialogs and boxes of the program come above them.
  KeepModalWindowsAboveWindowsOnTop();
  BuildComponents();
  gForm = this;
  SetMainForm(this);
  FormCreate();
}

TPrjMainForm::~TPrjMainForm() {
  if (MainForm() == this) SetMainForm(nullptr);
  if (gForm == this) gForm = nullptr;
}

QObject* TPrjMainForm::FindField(const char* name) {
  const QString key = QString::fromLatin1(name);
  auto it = components_.find(key);
  if (it != components_.end() && it.value()) return it.value();
  QObject* o = findChild<QObject*>(key);
  if (o) components_.insert(key, o);
  return o;
}

void TPrjMainForm::FormCreate() {
  // 1. Timers and flags.
  Controls.TimerAbort->stop();
  StartupDone = false;
  SummaryOpen = TargetOpen = PressureOpen = false;
  AutoReportRequest = AutoExportRequest = false;
  DefaultPressFilter = 1;
  // 2. The program's folder.
  if (!options_.programFolder.empty())
    ProgramFolder = AddTrailingBackslash(options_.programFolder);
  else
    SetProgramFolderFromExecutable();
  // 3. The popup menus open only from their buttons (a QMenu never pops up by itself).
  // 4. Main display, parameter page, link buttons disconnected.
  ShowScreen(kMainScreen);
  Controls.NotebookSetup->setCurrentIndex(0);
  Controls.sbnBoxOn2->setVisible(false);
  Controls.sbnBoxOff2->setVisible(true);
  // 5, 6. Lists, open modes, state.
  SelectionList.clear();
  ReadOpenMode = kReadOpenMode;
  WriteOpenMode = kWriteOpenMode;
  ModifyMode = false;
  FileErrorState = 0;
  LinkConnected = false;
  TestCommand.clear();
  EightMsTest = false;
  // Another Quellon in this folder owns its temporary test file and writes its settings: this
  // start touches nothing there and ends. (A folder that takes no lock file takes no temporary
  // file either: the start goes on.)
  if (instanceLock_.Acquire(ProgramFolder) == InstanceLock::State::HeldByOther) {
    fatalError_ = true;
    UI().ShowMessage(AlreadyRunningText(ProgramFolder), MsgKind::Error, MsgButtons::Ok);
    Controls.TimerAbort->start();
    return;
  }
  // 7, 8. Settings; without them the program cannot run.
  ReadSettings();
  EightMsAllowed = Settings.EnableEMsOption;
  if (FileErrorState != 0) {
    ShowFatalError("Can't find the SysParam.Ini file");
    return;
  }
  // A conversion of the test file that was killed may have left its unfinished new file.
  RemoveConversionLeftovers(Settings.TestFile);
  // 9. Units, display mode, filter lists.
  ReadMeasurementUnits();
  EnableSetupEdits(false);
  FillPressureFilterLists();
  // 10, 11. The default template, else the built-in defaults.
  FileErrorState = 0;
  bool shown = false;
  if (FindTestRecord(Settings.TestFile, Settings.DefaultTestTemplate, 0) && FileErrorState == 0 &&
      ReadTestRecord(Settings.TestFile, FoundRecord)) {
    ShowTestRecord();
    shown = true;
  }
  if (!shown) {
    SetDefaultFields();
    StampSetupDate();
    CheckTestFields();
    FieldsToTestRecord();
  }
  // 12.
  RefreshSetup();
  EnableSetupEdits(false);
  // Where the first activation puts the window, already before it is shown: a window manager then
  // frames it at the stored place instead of moving it there once it is on the screen.
  PlaceFormOnDesktop(this, Settings.MainFrmLeft, Settings.MainFrmTop);
}

void TPrjMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!StartupDone && !fatalError_) QTimer::singleShot(0, this, &TPrjMainForm::FormActivate);
}

void TPrjMainForm::FormActivate() {
  if (StartupDone || Controls.TimerAbort->isActive() || fatalError_) return;
  StartupDone = true;
  AboutCaption = "Tessarine";
  PlaceFormOnDesktop(this, Settings.MainFrmLeft, Settings.MainFrmTop);
  {
    TFormAbout splash(this);
    splash.SetAutoClose(options_.splashMs);
    splash.exec();
  }
  SetHourglass(true);
  const TRecoveryResult r = RecoverTempTest();
  SetHourglass(false);
  const std::string message = RecoveryMessage(r);
  if (!message.empty()) UI().ShowMessage(message, MsgKind::Warning, MsgButtons::Ok);
  UpdateCaption();
  emit FirstActivationDone();
}

void TPrjMainForm::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}

void TPrjMainForm::FormClose() {
  const QPoint at = FramePosition(this);
  Settings.MainFrmLeft = at.x();
  Settings.MainFrmTop = at.y();
  struct Window {
    QPointer<QWidget>& form;
    int& left;
    int& top;
    bool& open;
  };
  Window windows[] = {{SummaryWindow, Settings.SummaryFrmLeft, Settings.SummaryFrmTop, SummaryOpen},
                      {TargetWindow, Settings.TargetFrmLeft, Settings.TargetFrmTop, TargetOpen},
                      {PressureWindow, Settings.PressFrmLeft, Settings.PressFrmTop, PressureOpen}};
  for (Window& w : windows) {
    if (!w.open || !w.form) continue;
    const QPoint formAt = FramePosition(w.form);
    w.left = formAt.x();
    w.top = formAt.y();
    w.open = false;
    delete w.form.data();
  }
  // The settings were never read after the fatal start-up error.
  if (!fatalError_) WriteSettings();
  SelectionList.clear();
}

void TPrjMainForm::ShowScreen(int page) {
  TestRunning = false;
  Controls.TimerTestLoop->stop();
  screen_ = page;
  Controls.NotebookMain->setCurrentIndex(page);
  Controls.NotebookTools->setCurrentIndex(page);
  UpdateCaption();
}

void TPrjMainForm::UpdateCaption(const std::string& message) {
  std::string caption = screen_ == kMainScreen      ? "Quellon -- Main Display"
                        : screen_ == kTestingScreen ? "Quellon -- Testing Display"
                                                    : "Quellon";
  if (message.empty()) {
    if (Settings.TQXDeviceSN.size() > 2) caption += " |  Preferred Device S/N:  " + Settings.TQXDeviceSN;
  } else {
    caption += ":  " + message;
  }
  setWindowTitle(FromCp1252(caption));
}

void TPrjMainForm::ShowFatalError(const std::string& message) {
  fatalError_ = true;
  UI().ShowMessage(
      "      <<< Fatal Error >>>\r\n\r\n" + message + "\r\n\r\nThe program will abort\r\nError No: 0001",
      MsgKind::Error, MsgButtons::Abort);
  Controls.TimerAbort->start();
}

std::string TPrjMainForm::AlreadyRunningText(const std::string& folder) {
  return "Quellon is already running in the folder\r\n" + folder +
         "\r\n\r\nOnly one Quellon at a time may work in a folder.\r\nThis start ends without changing "
         "anything.";
}

void TPrjMainForm::TimerAbortTimer() {
  Controls.TimerAbort->stop();
  close();
}

void TPrjMainForm::TimerSafetyTimer() {
  // The testing page keeps the window locked while the link is busy.
  if (testingPage_) return testingPage_->Loop().TimerSafetyTimer();
  Controls.TimerSafety->stop();
  QCoreApplication::processEvents();
  setEnabled(true);
  SetHourglass(false);
}

void TPrjMainForm::bbnClose1Click() {
  if (DeviceOpen) {
    CloseInstrument();
    LinkConnected = false;
  }
  close();
}

void TPrjMainForm::SetHourglass(bool on) {
  if (on) {
    if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
}

bool TPrjMainForm::RunFileConverter(const std::string& file) {
  // The converter dialog registers itself; a program without it converts nothing.
  return gConverter ? gConverter(this, file) : false;
}

void TPrjMainForm::SetLabelCaption(std::string_view label, std::string_view caption) {
  Required<QLabel>(std::string(label).c_str())->setText(FromCp1252(caption));
  FitUnitBesideCalculator(label);
}

void TPrjMainForm::SetPressureFilterLists(const std::vector<FilterListItem>& items) {
  for (QComboBox* box : {Controls.cbPressFilterA, Controls.cbPressFilterB}) {
    box->clear();
    for (const FilterListItem& item : items) box->addItem(FromCp1252(item.text), item.filter);
    box->setCurrentIndex(-1);
  }
}

std::string TPrjMainForm::TestNameFieldText() {
  return ToCp1252(Controls.EditTestName->text());
}

void TPrjMainForm::PopupBelow(QMenu* menu, QWidget* button) {
  const QPoint at = mapToGlobal(QPoint(0, 0)) + button->mapTo(this, QPoint(0, 0)) + QPoint(0, 22);
  menu->popup(at);
}

namespace {
QFileDialog* MakeFileDialog(TPrjMainForm* form, const char* name, QFileDialog::AcceptMode mode) {
  auto* d = new QFileDialog(form);
  d->setObjectName(name);
  d->setNameFilter("Quellon files (*.qln);;all files (*.*)");
  d->setAcceptMode(mode);
  d->setFileMode(QFileDialog::AnyFile);
  return d;
}
}  // namespace

QFileDialog* TPrjMainForm::OpenDialogTools() {
  if (auto* d = qobject_cast<QFileDialog*>(FindField("OpenDialogTools"))) return d;
  return MakeFileDialog(this, "OpenDialogTools", QFileDialog::AcceptOpen);
}

QFileDialog* TPrjMainForm::SaveDialog1() {
  if (auto* d = qobject_cast<QFileDialog*>(FindField("SaveDialog1"))) return d;
  return MakeFileDialog(this, "SaveDialog1", QFileDialog::AcceptSave);
}

void TPrjMainForm::sbnTestNoteClick() {
  TFormTestNote note(this);
  note.exec();
}

void TPrjMainForm::SetLoadLabelsClick() {
  TFormLoadOptions labels(this);
  labels.exec();
}

void TPrjMainForm::About1Click() {
  AboutCaption = "About";
  TFormAbout about(this);
  about.exec();
}

void TPrjMainForm::bbnHelp1Click() {
  PopupBelow(Controls.PopupMenuHelp, Controls.bbnHelp1);
}
