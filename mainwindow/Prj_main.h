// The main window of Quellon, TPrjMainForm: it lives for the whole run, holds the setup pages
// (equipment pictures, parameters, measurement selection), the testing page and the tool bars,
// and is the working copy of the current test's, gun's and load's values.
//
// Other windows, dialogs and reports reach it through MainFormAccess (ui/MainFormAccess.h) and
// its named children; the test workflow and the commands use the operations declared here. Every
// component carries the objectName the design gives it ("EditTestName", "bbnBeginTest1",
// "NotebookMain", "TimerTestLoop", "PopupMenuSetup", ...).
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HeadingLayout.h"
#include "InstanceLock.h"
#include "MainComponents.h"
#include "MainFormAccess.h"
#include "RecordTransfer.h"
#include "RequiredChild.h"
#include "SelectionGating.h"
#include "TestingPage.h"
#include "UserInterface.h"

class CanvasView;
class QAbstractButton;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class TUpDown;

struct TMainFormOptions {
  // Folder of the settings, units, data and temporary files; empty: the folder of the running
  // program (ProgramFolder).
  std::string programFolder;
  // How long the start-up splash stays before it closes by itself, ms; its OK button closes it
  // at once. Negative: it waits for OK.
  int splashMs = 4000;
};

class TPrjMainForm : public QWidget, public MainFormAccess, public TTestingPageHost {
  Q_OBJECT

 public:
  // The window's creation: its components, then the start-up (settings, units, filter lists,
  // default template or built-in defaults). A missing settings file shows the fatal box and
  // closes the window 250 ms later. So does a start on a folder where another Quellon runs,
  // after its box: that start reads and writes nothing there.
  explicit TPrjMainForm(const TMainFormOptions& options = {}, QWidget* parent = nullptr);
  ~TPrjMainForm() override;

  // A component is reached in one of two ways: the ones the window's code names itself are
  // resolved once, in Controls; a name from a table, from the core or from another window goes
  // to Required (MainFormAccess), which stops the program, naming it, when the window lacks it.

  // --- MainFormAccess
  QWidget* Form() override { return this; }
  void SelectShot(int n) override;
  void RedrawTarget() override;
  void HighlightShot(int n) override;
  void RefreshSetup() override;
  void ShowTestRecord() override;
  void EnableSetupEdits(bool enabled) override;
  bool RunFileConverter(const std::string& file) override;

  // --- Program start and shell
  static constexpr int kMainScreen = 1;     // page "Main Screen" of NotebookMain and NotebookTools
  static constexpr int kTestingScreen = 2;  // page "Testing"
  static constexpr int kPickMeasurementsTools = 3;
  static constexpr int kEnterParametersTools = 4;
  // Stops the test loop (TestRunning false, TimerTestLoop off), shows page 1 or 2 in both
  // notebooks and sets the caption without a message.
  void ShowScreen(int page) override;
  int ScreenShown() const override { return screen_; }
  // "Quellon -- Main Display" / "Quellon -- Testing Display" with the preferred serial number or
  // ":  " and the message.
  void UpdateCaption(const std::string& message = {});
  void ShowFatalError(const std::string& message);
  bool FatalErrorShown() const { return fatalError_; }
  // The box of a start on a folder that another running Quellon holds.
  static std::string AlreadyRunningText(const std::string& folder);
  // "Close the program": closes the instrument when it is open, then the window.
  void bbnClose1Click();
  // Hourglass cursor on or off (off removes every override cursor).
  static void SetHourglass(bool on);
  void ShowHourglass(bool on) override { SetHourglass(on); }
  // Minimum client size of the window.
  static constexpr int kClientWidth = 800;
  static constexpr int kClientHeight = 600;

  // --- Setup pages: measurement selection and gating
  // Per-equipment state of the parameter page: ParamActive, active and greyed edits, the
  // normalised distances and the labels of the equipment picture.
  void RefreshParameterPage();
  // The layout of MeasurementFlags measured on the testing grid's font; true when it fits.
  bool BuildHeadingLayout(THeadingRecord& layout);
  // The column table of the page's selection and the two sample headings.
  void BuildColumnTable();
  // The model of the selection page (checked and enabled state of its controls).
  const TSelectionPage& SelectionPage() const { return selection_; }

  // --- Setup pages: parameter entry
  // The present date and time into EditDate, EditTime and ShownTestDate.
  void StampSetupDate() override;
  // The check of all active parameters before a test (sets UpDownTimeBase as it goes).
  bool ValidateSetup(std::string& message);
  // The exit check of one of the 37 parameter edits, as its OnExit runs it.
  void ParameterEditExit(QLineEdit* edit, int parameter);

  // --- Record transfer: the window's fields
  TSetupFields& Fields() override;
  void ShowGunRecord();
  void ShowLoadRecord();
  void FieldsToTestRecord();
  void FieldsToGunRecord();
  void FieldsToLoadRecord();
  void SetDefaultFields();
  void CheckTestFields();
  void CheckGunFields();
  void CheckLoadFields();

  // --- The core's hooks into the window
  void SetLabelCaption(std::string_view label, std::string_view caption);
  void SetPressureFilterLists(const std::vector<FilterListItem>& items);
  std::string TestNameFieldText();

  // --- The testing page: the testing display and the test workflow on it (TestingPage.h), made
  // with the window's components and living as long as the window.
  TTestingPage* TestingPage() { return testingPage_.get(); }
  Parts TestingPageParts() override;
  // Result windows opened by the testing display; shut-down stores their positions and frees
  // them.
  QPointer<QWidget> SummaryWindow;
  QPointer<QWidget> PressureWindow;
  QPointer<QWidget> TargetWindow;

  // --- The old test file converter registers itself here (a modal dialog on the file; true
  // when the file was converted). Without one, no file is converted.
  using FileConverterFn = bool (*)(QWidget* parent, const std::string& file);
  static void SetFileConverter(FileConverterFn converter);

  // --- The window's file dialogs (filter "Quellon files (*.qln)|*.qln|all files (*.*)|*.*"),
  // created at their first use as children "OpenDialogTools" (choose an existing or new file)
  // and "SaveDialog1" (name a new file); the commands set folder, file name and title.
  QFileDialog* OpenDialogTools();
  QFileDialog* SaveDialog1();

  // --- Dialogs of this window
  // The note of CurrentTest (test note button), the optional load labels (options menu), the
  // About box (help menu); each modal.
  void sbnTestNoteClick();
  void SetLoadLabelsClick();
  void About1Click();
  // The help menu below the Help button.
  void bbnHelp1Click();
  // A popup menu below a tool-bar button: the window's left + the button's left, the window's
  // top + the button's top + 22.
  void PopupBelow(QMenu* menu, QWidget* button);

 signals:
  // The first activation (position, splash, crash recovery) has run.
  void FirstActivationDone();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class FormFields;

  // The component of that name, from the cache of the names asked for.
  QObject* FindField(const char* name) override;

  // Building the components (Prj_mainComponents.cpp).
  void BuildComponents();
  void BuildToolbars();
  void BuildMenus();
  void BuildEquipmentPictures(QWidget* parent);
  void BuildParameterPage(QWidget* page);
  void BuildSelectionPage(QWidget* page);
  void BuildTestingPage(QWidget* page);
  void BuildTimersAndDialogs();
  // The buttons and menu items of this window's own dialogs, once the components are resolved.
  void ConnectWindowDialogs();
  // A unit label beside a calculator button shows its whole caption: its edit gives up the
  // room the caption needs.
  void FitUnitBesideCalculator(std::string_view unit);

  // Start-up, first activation and shut-down (Prj_mainShell.cpp).
  void FormCreate();
  void FormActivate();
  void FormClose();
  void TimerAbortTimer();
  void TimerSafetyTimer();

  // Selection page (Prj_mainSetupPages.cpp).
  void SelectionClick(Sel control);
  void ShowSelectionWidgets();
  void UpDownTimeBaseClick();

  // The testing page with the test workflow (Prj_mainTestingDisplay.cpp); the commands, wired
  // in their own files.
  void WireTestWorkflow();
  void WireCommands();

  TMainFormOptions options_;
  std::unique_ptr<TSetupFields> fields_;
  TSelectionPage selection_;
  QHash<QString, QPointer<QObject>> components_;
  // The start-up ended early (fatal error, or another Quellon runs in the folder): no first
  // activation, no settings written at the end.
  bool fatalError_ = false;
  // Held while this window runs; it makes this Quellon the owner of the folder's temporary test
  // file.
  InstanceLock instanceLock_;
  bool closed_ = false;
  int screen_ = 0;
  std::unique_ptr<TTestingPage> testingPage_;

 public:
  // The components the window's code uses, resolved once when the window is built.
  TMainComponents Controls;
};

// The main window once it is created, or nullptr.
TPrjMainForm* PrjMainForm();
