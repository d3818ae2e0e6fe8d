/*
 * Runs the conversion of one old-format test file in a fixed-size modal dialog. On its first show
 * the dialog works out a backup name and shows both file names. The Convert button calls
 * ConvertOldTestFile and moves the progress bar from its callback. The result chooses the message
 * box, sets Converted only on success, and turns Cancel into Close. RunOldFileConverter clears
 * leftovers for the file, builds the dialog and passes it the file before exec, then returns
 * Converted. SetCurrentFile must come before the show, because FormActivate reads currentFile_
 * then.
 */
#include "FileConvert.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FileNames.h"
#include "OldFileConversion.h"
#include "PrjConst.h"
#include "QtUserInterface.h"
#include "UserInterface.h"

// The title hint is given without a close-button hint, so the title bar has no close button and
// Cancel (later Close) is the visible way out.
TfrmFileConvert::TfrmFileConvert(QWidget* parent)
    : BusyDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("frmFileConvert"));
  setWindowTitle(QStringLiteral("Test File Converter"));
  // The height is the sum of the three panels stacked below: 80 + 185 + 45 = 310.
  setFixedSize(504, 310);

  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setGeometry(0, 0, 504, 80);
  Label1 = new QLabel(
      QStringLiteral(
          "The current test file has the beta test program's format and must be converted.  The current "
          "test file will be renamed and kept as a backup, while it's records are converted and written "
          "to a new test file using the current test file's name."),
      pnlTop);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setGeometry(12, 8, 480, 66);

  pnlBody = new QWidget(this);
  pnlBody->setObjectName(QStringLiteral("pnlBody"));
  pnlBody->setGeometry(0, 80, 504, 185);
  Label2 = new QLabel(QStringLiteral("Backup name for the current test file: "), pnlBody);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(12, 4, 480, 18);
  EditBackupFile = new QLineEdit(pnlBody);
  EditBackupFile->setObjectName(QStringLiteral("EditBackupFile"));
  EditBackupFile->setReadOnly(true);
  EditBackupFile->setGeometry(12, 24, 480, 24);
  Label3 = new QLabel(QStringLiteral("Current (updated) test file name:"), pnlBody);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(12, 56, 480, 18);
  EditCurrentFile = new QLineEdit(pnlBody);
  EditCurrentFile->setObjectName(QStringLiteral("EditCurrentFile"));
  EditCurrentFile->setReadOnly(true);
  EditCurrentFile->setGeometry(12, 76, 480, 24);
  lblPrompt = new QLabel(pnlBody);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setAlignment(Qt::AlignCenter);
  lblPrompt->setGeometry(12, 112, 480, 24);
  ProgressBar1 = new QProgressBar(pnlBody);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(12, 150, 480, 22);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  pnlBottom->setGeometry(0, 265, 504, 45);
  bbnOK = new QPushButton(QStringLiteral("&Convert File"), pnlBottom);
  bbnOK->setObjectName(QStringLiteral("bbnOK"));
  bbnOK->setGeometry(150, 8, 100, 28);
  bbnCancel = new QPushButton(QStringLiteral("C&ancel"), pnlBottom);
  bbnCancel->setObjectName(QStringLiteral("bbnCancel"));
  bbnCancel->setGeometry(258, 8, 100, 28);
  // With neither button auto-default, Enter presses neither of them, so a conversion starts only
  // by a click or the button's mnemonic.
  bbnOK->setAutoDefault(false);
  bbnCancel->setAutoDefault(false);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  connect(bbnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFileConvert::SetCurrentFile(const std::string& file) {
  currentFile_ = file;
}

void TfrmFileConvert::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The activation runs once per dialog, even if the dialog is shown again.
  if (activated_) return;
  activated_ = true;
  // The zero-delay timer runs FormActivate from the event loop after the show has finished, so the
  // names appear on a dialog that is already on screen.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfrmFileConvert::FormActivate() {
  ProgressBar1->setValue(0);
  // The backup name is empty when the file does not end in ".QLN" or when every candidate name is
  // taken. ConvertOldTestFile then returns RenameFailed without touching the file.
  backupName_ = OldTestFileBackupName(currentFile_);
  EditBackupFile->setText(FileNameText(backupName_));
  EditCurrentFile->setText(FileNameText(currentFile_));
  lblPrompt->setText(QStringLiteral("Click the \u201CConvert File\u201D button to convert the test file."));
}

void TfrmFileConvert::bbnOKClick() {
  Work work(*this);  // a busy file keeps the events going while the conversion waits for it
  bbnOK->setEnabled(false);
  bbnCancel->setEnabled(false);
  lblPrompt->setText(QStringLiteral("Conversion in progress."));
  // The conversion runs on this thread without returning to the event loop first, so the new
  // prompt is painted right away.
  repaint();
  const ConversionResult result =
      ConvertOldTestFile(currentFile_, backupName_, DefaultPressFilter, [this](int done, int count) {
        // setMaximum replaces the 0..100 range set in the constructor. With count 250 and done 100
        // the bar shows 40%. With an empty file (count 0) the maximum is 1 and the value 1, so the
        // bar shows full.
        ProgressBar1->setMaximum(std::max(count, 1));
        ProgressBar1->setValue(count == 0 ? 1 : done);
        ProgressBar1->repaint();
      });
  // "Error" or "Success!" stays visible only while the message box is open, because the prompt is
  // overwritten once the box closes.
  switch (result) {
    case ConversionResult::RenameFailed:
      lblPrompt->setText(QStringLiteral("Error"));
      UI().ShowMessage("Error renaming current test file.", MsgKind::Error, MsgButtons::Ok);
      break;
    case ConversionResult::ConversionFailed:
      lblPrompt->setText(QStringLiteral("Error"));
      UI().ShowMessage("Error converting test records.", MsgKind::Error, MsgButtons::Ok);
      break;
    case ConversionResult::Converted:
      lblPrompt->setText(QStringLiteral("Success!"));
      // This is the only place Converted becomes true, and it is what RunOldFileConverter returns.
      Converted = true;
      UI().ShowMessage("All test records were successfully converted to the new format.",
                       MsgKind::Information, MsgButtons::Ok);
      break;
  }
  lblPrompt->setText(QStringLiteral("Click the \u201CClose\u201D button to exit."));
  // Cancel is still connected to reject, so Close ends exec. Convert stays disabled, so a second
  // conversion cannot start from this dialog.
  bbnCancel->setText(QStringLiteral("C&lose"));
  bbnCancel->setEnabled(true);
  bbnCancel->setFocus();
}

bool RunOldFileConverter(const std::string& file) {
  return RunOldFileConverter(ActiveParentWindow(), file);
}

bool RunOldFileConverter(QWidget* parent, const std::string& file) {
  // This runs before the dialog exists, so it also comes before FormActivate computes the backup
  // name.
  RemoveConversionLeftovers(file);
  TfrmFileConvert dialog(parent);
  dialog.SetCurrentFile(file);
  dialog.exec();
  // The dialog lives on the stack, so Converted is read before it is destroyed on return.
  return dialog.Converted;
}
