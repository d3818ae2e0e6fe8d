// The main window's components that its own code uses: the ones it builds first are set as they
// are made, every other one is resolved by its objectName once, when the window is built
// (ResolveMainComponents); a name missing from the built window stops the program there with a
// fatal error that names it. The objectNames stay what the design gives them: the other windows,
// the reports and the tests still find the components by those names.
#pragma once

#include <array>

#include "SelectionGating.h"
#include "SetupEntry.h"

class CanvasView;
class QAbstractButton;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QWidget;
class TUpDown;

struct TMainComponents {
  // The notebooks, timers, menus, sample pictures and the time-base selector, set as the window
  // builds them.
  QStackedWidget* NotebookMain = nullptr;
  QStackedWidget* NotebookTools = nullptr;
  QStackedWidget* NotebookSetup = nullptr;
  QStackedWidget* NotebookEquipment1 = nullptr;
  QStackedWidget* NotebookTestingEquip = nullptr;
  QTimer* TimerTestLoop = nullptr;
  QTimer* TimerAbort = nullptr;
  QTimer* TimerSafety = nullptr;
  QMenu* PopupMenuSetup = nullptr;
  QMenu* PopupMenuTools = nullptr;
  QMenu* PopupMenuLoadSave = nullptr;
  QMenu* PopupMenuOptions = nullptr;
  QMenu* PopupMenuHelp = nullptr;
  CanvasView* ImageSamplePrintout = nullptr;
  CanvasView* ImageSamplePrintoutTop = nullptr;
  TUpDown* UpDownTimeBase = nullptr;

  // Tool bars and the window's own dialogs and menus.
  QPushButton* bbnClose1 = nullptr;
  QPushButton* bbnHelp1 = nullptr;
  QPushButton* bbnHelp2 = nullptr;
  QPushButton* bbnSetup1 = nullptr;
  QPushButton* bbnTools1 = nullptr;
  QPushButton* bbnOptions1 = nullptr;
  QPushButton* bbnMeasurementsBack = nullptr;
  QPushButton* bbnBeginTest1 = nullptr;
  QPushButton* bbnToMainScrn2 = nullptr;
  QPushButton* bbnOmitRestore = nullptr;
  QAbstractButton* sbnTestNote = nullptr;
  QAbstractButton* sbnBoxOn2 = nullptr;
  QAbstractButton* sbnBoxOff2 = nullptr;
  QAbstractButton* sbnNewGroup = nullptr;
  QAbstractButton* sbnSummary = nullptr;
  QAbstractButton* sbnPressure = nullptr;
  QAbstractButton* sbnTarget = nullptr;
  QAction* SetLoadLabels = nullptr;
  QAction* About1 = nullptr;
  // Menu items whose check marks and visibility follow the settings.
  QAction* ColorPrinter = nullptr;
  QAction* Maximizepreview = nullptr;
  QAction* PreviewAll = nullptr;
  QAction* ShowCenter = nullptr;
  QAction* SolidHoles = nullptr;
  QAction* AlternateFont = nullptr;
  QAction* Pressurewindow1 = nullptr;
  QAction* Summarywindow1 = nullptr;
  QAction* Targetwindow1 = nullptr;
  QAction* EnableExportOnReplay = nullptr;
  QAction* SetReportTitle = nullptr;
  QAction* StandardReport = nullptr;
  QAction* RawDataReport = nullptr;
  QAction* LargeSampleReport = nullptr;
  QAction* Modifyatest1 = nullptr;
  QAction* AutoSaveReport = nullptr;
  QAction* Autoexportdataoption1 = nullptr;

  // Setup pages.
  QWidget* PanelTest = nullptr;
  QWidget* PanelGun = nullptr;
  QWidget* PanelLoad = nullptr;
  QAbstractButton* sbnGunName = nullptr;
  QAbstractButton* sbnLoadName = nullptr;
  QLineEdit* EditTestName = nullptr;
  QLineEdit* EditGunName = nullptr;
  QLineEdit* EditLoadName = nullptr;
  QLineEdit* EditTestGroup = nullptr;
  QLineEdit* EditDate = nullptr;
  QLineEdit* EditTime = nullptr;
  QLineEdit* EditTimeBase = nullptr;
  QLabel* LabelLoad12 = nullptr;
  QLabel* LabelLoad13 = nullptr;
  QLabel* LabelTargetType = nullptr;
  QLabel* LabelTargetType7 = nullptr;
  QComboBox* cbPressFilterA = nullptr;
  QComboBox* cbPressFilterB = nullptr;
  QPlainTextEdit* MemoLoadNote = nullptr;
  QListWidget* ListBoxEquipmentList1 = nullptr;
  // The edits that a finished setup locks (kSetupEditControls) and the buttons shown instead
  // while it is locked (kDisplayModeButtons), in their tables' order.
  std::array<QWidget*, kSetupEditControls.size()> setupEdits{};
  std::array<QWidget*, kDisplayModeButtons.size()> displayModeButtons{};
  // The selection page's check boxes and radio buttons, by Sel (their names are SelName's).
  std::array<QAbstractButton*, kSelCount> selection{};

  // Testing page.
  QTableWidget* StringGridTesting = nullptr;
  CanvasView* ImageTestingCurves = nullptr;
  CanvasView* ImageTopOfShotGrid = nullptr;
  CanvasView* ImageTesting = nullptr;
  CanvasView* ImageTestTarget = nullptr;
  QFrame* PanelTestTarget = nullptr;
  QScrollArea* ScrollBoxTesting = nullptr;
  QLabel* StaticTextReadBurst = nullptr;
  QFrame* PanelReadBurst = nullptr;
  QWidget* EditAutoOmit = nullptr;
  QWidget* LabelEditSign = nullptr;
  QLabel* LabelTestName = nullptr;
  QLabel* LabelTestGroup = nullptr;
  QLabel* LabelTestShots = nullptr;
  QLabel* LabelTest3Scr2ToTrgt = nullptr;
  QLabel* LabelEquip3Scr2ToTrgt = nullptr;
  // The distance captions of the setup's equipment pictures 1 and 3 and their copies on the
  // testing pictures 1 and 4, 3 and 6.
  QLabel* LabelEquip1MuzToScr1 = nullptr;
  QLabel* LabelEquip1Scr1ToScr3 = nullptr;
  QLabel* LabelEquip3MuzToScr1 = nullptr;
  QLabel* LabelEquip3Scr1ToScr3 = nullptr;
  QLabel* LabelTest1MuzToScr1 = nullptr;
  QLabel* LabelTest4MuzToScr1 = nullptr;
  QLabel* LabelTest1Scr1ToScr3 = nullptr;
  QLabel* LabelTest4Scr1ToScr3 = nullptr;
  QLabel* LabelTest3MuzToScr1 = nullptr;
  QLabel* LabelTest6MuzToScr1 = nullptr;
  QLabel* LabelTest3Scr1ToScr3 = nullptr;
  QLabel* LabelTest6Scr1ToScr3 = nullptr;
  // The status edit of each page of the testing equipment picture, EditTestStatus0..6.
  std::array<QLineEdit*, 7> EditTestStatus{};

  // The pressure-filter list of channel A (0) or B (1).
  QComboBox* PressFilter(int channel) const { return channel == 0 ? cbPressFilterA : cbPressFilterB; }
};

// Every member from the built window's children of those names and types.
void ResolveMainComponents(const QObject& form, TMainComponents& c);
