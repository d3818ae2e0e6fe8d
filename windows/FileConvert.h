// The old test file converter: asks the operator to convert a test file of the older format,
// keeps the old file under a backup name and writes its records in the current format under
// the old name. Started by the main window's RunFileConverter hook when a record operation
// meets such a file.
#pragma once

#include <string>

#include "BusyDialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class TfrmFileConvert : public BusyDialog {
  Q_OBJECT

 public:
  explicit TfrmFileConvert(QWidget* parent = nullptr);  // FormCreate

  // The old-format file; set before the dialog is shown.
  void SetCurrentFile(const std::string& file);

  bool Converted = false;
  const std::string& BackupName() const { return backupName_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormActivate();
  void bbnOKClick();

  QWidget *pnlTop, *pnlBody, *pnlBottom;
  QLabel *Label1, *Label2, *Label3, *lblPrompt;
  QLineEdit *EditBackupFile, *EditCurrentFile;
  QProgressBar* ProgressBar1;
  QPushButton *bbnOK, *bbnCancel;
  std::string currentFile_;
  std::string backupName_;
  bool activated_ = false;
};

// Creates the converter for the file, shows it modally, frees it; true when the file was
// converted. The main window's RunFileConverter calls it (the program registers it with
// TPrjMainForm::SetFileConverter); without a parent the dialog belongs to the active window.
bool RunOldFileConverter(QWidget* parent, const std::string& file);
bool RunOldFileConverter(const std::string& file);
