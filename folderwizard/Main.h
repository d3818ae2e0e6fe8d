// The wizard's window: the report or export option page, and the folder page with its folder
// tree. OK and Close write the mode's two keys of the settings file and end the program;
// closing the window by its title bar ends it without writing.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "MainLogic.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace PathmereMain {

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  // arguments: the command line without the program; programFolder ends in "/".
  TForm1(std::vector<std::string> arguments, std::string programFolder, QWidget* parent = nullptr);

  // Creation found no mode or no settings file and said so: the program ends without showing
  // the window.
  bool EndRequested() const { return endRequested_; }
  int Mode() const { return mode_; }
  // The folder last picked in the tree (empty: none).
  const std::string& SelectedFolder() const { return selectedFolder_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape: the cancel button (Back) of the folder page; nothing on the option pages.
  void reject() override;

 private:
  void BuildOptionPage(int page);
  void BuildFolderPage();
  void FormCreate();

  void CheckBoxReportClick();
  void CheckBoxExportClick();
  void bbnReportNextClick();
  void bbnExportNextClick();
  void bbnReportOffClick();
  void bbnExportOffClick();
  void bbnOKClick();
  void bbnBackClick();
  void StShellTreeView1FolderSelected(const QString& path);
  void StShellTreeView1DblClick();
  void Edit1Change();

  void OpenFolderPage(const std::string& storedFolder, const char* title);
  // Selects the folder in the tree and scrolls it into view, without raising FolderSelected.
  void SelectFolderInTree(const std::string& folder);
  void WriteAndClose(bool on, const std::string& folder);
  // Rows of the folder model came in or moved: the program's selection is scrolled back into view.
  void FolderRowsMoved();

  std::vector<std::string> arguments_;
  std::string programFolder_;
  std::string settingsPath_;
  int mode_ = kModeNone;
  WizardSettings settings_;
  std::string selectedFolder_;
  bool activated_ = false;
  bool guard_ = false;
  bool selectingInTree_ = false;
  bool keepSelectionInView_ = false;
  bool scrollQueued_ = false;
  bool endRequested_ = false;

  QStackedWidget* Notebook1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* CheckBoxReport = nullptr;
  QLabel* lblReportNext = nullptr;
  QPushButton* bbnReportOff = nullptr;
  QPushButton* bbnReportNext = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QCheckBox* CheckBoxExport = nullptr;
  QLabel* lblExportNext = nullptr;
  QPushButton* bbnExportOff = nullptr;
  QPushButton* bbnExportNext = nullptr;
  QLabel* lblPathmere = nullptr;
  QLineEdit* Edit1 = nullptr;
  QTreeView* StShellTreeView1 = nullptr;
  QFileSystemModel* folderModel_ = nullptr;
  QPushButton* bbnBack = nullptr;
  QPushButton* bbnOK = nullptr;
};

}  // namespace PathmereMain
