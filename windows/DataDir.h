// The record browser: the modal window in which the operator picks stored records (one test,
// template, gun or load to load, replay or rename, or any number of them to print, export,
// copy or delete) from the current test, gun or load file, with optional columns, filters and
// sorting for tests, and file buttons that switch the program to another data file.
//
// The caller sets DataDirMode (1..11) and DataDirTemplates, creates the form, shows it modally
// (exec), frees it and reads PickResult (0 done, 1 nothing loaded or the load failed,
// 2 cancelled), SelectionList, RenameRecord, or the record the load modes read into
// CurrentTest, CurrentGun or CurrentLoad. Listing reads records into buffers of its own: a
// browser closed without a choice leaves those three records as the caller had them.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "RecordListing.h"

class BusyCursor;
struct TDataDirFileKind;
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QWidget;

class TDataDirForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDataDirForm(QWidget* parent = nullptr);  // FormCreate
  ~TDataDirForm() override;                          // FormDestroy: the options into Settings

  // The grids from the data files.
  void ListTests(const std::string& file);
  void ListGuns(const std::string& file);
  void ListLoads(const std::string& file);
  void ShowGunList();
  void ShowLoadList();
  // Opens option page 1..4, or with 0 applies the options and lists the tests.
  void ShowTestInfoPage(int page);
  void EnableControls(bool on);
  void ShowSearchStatus();
  void OfferSearchReset();
  // Grid rows are numbered as the grid shows them: 0 the heading, 1 the first record.
  int SelectedRow();
  void ShowRow(int row);
  int FindGotoRow(bool withGroup);
  int SearchNameColumn(bool withGroup, int firstRow, int lastRow);

  // Deleting the marked records (the delete modes' OK).
  void DeleteTestRecords(const std::string& file);
  void DeleteGunRecords(const std::string& file);
  void DeleteLoadRecords(const std::string& file);

  // The open dialog of the file buttons: a chosen file name, or empty. Tests replace it.
  using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                                            const QString& filter)>;
  static FileChooser& ChooseFile();

  bool ListingOk() const { return listingOk_; }
  bool NothingToLoad() const { return nothingToLoad_; }
  int RecordKind() const { return recordKind_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivate();
  void RestoreOptions();
  void bbnOKClick();
  void bbnCancelClick();
  // The file buttons of the three pages (bbnTestFileClick, bbnGunFileClick, bbnLoadFileClick),
  // by record kind.
  void FileButtonClick(int recordKind);
  void ShowTestList();
  void DeleteRecords(const TDataDirFileKind& kind, const std::string& file);
  // The OK, file and Cancel buttons of the page of a record kind (0: the page shown).
  struct PageButtonRow {
    QPushButton *ok, *file, *cancel;
  };
  PageButtonRow PageButtons(int kind = 0) const;
  void bbnTestSearchClick();
  void optionResetSearchClick();
  void LeaveOptionPage(bool cancelled);
  void cboxSearchByGunClick();
  void cboxSearchByLoadClick();
  void SearchEnablingRule(bool gun);
  void bbnSearchListClick(bool gun);
  void GotoNameClick();
  void MarkAll(bool mark);
  void ToggleMark(int row);
  void GridDoubleClick();
  void GridExit(QTableWidget* grid);
  void ApplyListing(QTableWidget* grid, const TRecordListing& listing);
  TTestListOptions TestOptions() const;
  void SetPrompt(const QString& text);
  QTableWidget* PageGrid() const;
  QWidget* BuildTestPage();
  QWidget* BuildNamePage(bool gun);
  QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int width = 100);

  // Components.
  QStackedWidget* NotebookMain;
  QWidget* PanelTestTools;
  QPushButton *bbnTestOK, *bbnTestFile, *bbnTestSearch, *bbnTestView, *bbnTestCancel;
  QWidget* PanelTestInfo;
  QStackedWidget* NotebookTestInfo;
  QStatusBar* StatusBarTest;
  QLabel *StatusBarTestPanel0, *StatusBarTestPanel1;
  QCheckBox *dtpTestBeginDateChecked, *dtpTestEndDateChecked;
  QDateEdit *dtpTestBeginDate, *dtpTestEndDate;
  QPushButton *bbnSearchDateOK, *bbnSearchDateCancel;
  QCheckBox* cboxSearchByGun;
  QLineEdit* EditSearchGun;
  QPushButton *bbnSearchGunList, *bbnSearchGunOK, *bbnSearchGunCancel;
  QCheckBox* cboxSearchByLoad;
  QLineEdit* EditSearchLoad;
  QPushButton *bbnSearchLoadList, *bbnSearchLoadOk, *bbnSearchLoadCancel;
  QCheckBox *cboxTestShots, *cboxTestDate, *cboxTestEquip, *cboxTestOperator, *cboxTestBay, *cboxTestGun,
      *cboxTestLoad;
  QRadioButton *rbnSortTestName, *rbnSortTestDate, *rbnSortOff;
  QPushButton *bbnViewOK, *bbnViewCancel;
  QTableWidget* sGridTestData;
  QPushButton *bbnGunOK, *bbnGunFile, *bbnGunCancel;
  QCheckBox* cboxGunSort;
  QStatusBar* StatusBarGun;
  QLabel *StatusBarGunPanel0, *StatusBarGunPanel1;
  QTableWidget* sGridGunData;
  QPushButton *bbnLoadOK, *bbnLoadFile, *bbnLoadCancel;
  QCheckBox* cboxLoadSort;
  QStatusBar* StatusBarLoad;
  QLabel *StatusBarLoadPanel0, *StatusBarLoadPanel1;
  QTableWidget* sGridLoadData;
  QMenu* pmenuTestSearch;
  QAction *optionDateRange, *optionGunName, *optionLoadName, *optionResetSearch;
  QMenu* pmenuGoto;
  QAction *GotoName, *N1, *DeselectAll, *SelectAll;

  // Browser state.
  int recordKind_ = 1;
  bool multiSelect_ = false;
  bool deleteMode_ = false;
  bool listingOk_ = false;
  bool nothingToLoad_ = true;
  bool optionsRestored_ = false;
  bool optionsCancelled_ = false;
  bool activated_ = false;
  BusyCursor* okBusy_ = nullptr;  // the hourglass of the OK handling, put back before a box
  TListingColumns columns_;
  int recColumn_ = 0;
  TTestListOptions listedOptions_;  // the options of the last test listing
  // The open option page's controls as they were when it opened.
  struct SavedOptions {
    QDate beginDate, endDate;
    bool beginChecked = false, endChecked = false;
    bool search = false;
    QString searchText;
    std::array<bool, 7> view{};
    int sort = 0;  // 0 off, 1 name, 2 date
  } saved_;
};

// Unit-wide state of the browser that survives between its openings.
extern QString GotoText;
extern QString PromptText;
extern QString SearchStatusText;
