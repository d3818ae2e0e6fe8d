// The components of the main window, with the names, captions and places of its design.
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "Canvas.h"
#include "EquipmentPictures.h"
#include "ExitCheck.h"
#include "Prj_main.h"
#include "RequiredChild.h"
#include "SetupEntry.h"
#include "TestingPageLogic.h"
#include "UpDown.h"

namespace {

// Height of the NotebookTools strip; NotebookMain starts below it, so it gets 600 - 34 = 566
// pixels.
constexpr int kToolbarHeight = 34;
// Height of the equipment picture strip at the top of the main screen page; NotebookSetup starts
// at this y and the setup pictures are drawn to this height.
constexpr int kEquipmentHeight = 150;
constexpr int kRow = 23;  // row pitch of the parameter panels
// Top of row 0; RowY gives 6 + 23 * row, so row 10 sits at y 236.
constexpr int kFirstRow = 6;
// The label column runs from x 4 to 100, the edits from 102 to 202 and the units from 206, leaving
// a gap of 2 to 4 pixels between the columns.
constexpr int kLabelWidth = 96;
constexpr int kEditLeft = 102;
constexpr int kEditWidth = 100;
constexpr int kUnitLeft = 206;

int RowY(int row) {
  return kFirstRow + kRow * row;
}

// Font of StringGridTesting, set in pixels. BuildHeadingLayout measures the heading layout on the
// grid's font, so changing it changes whether that layout fits.
QFont GridFont() {
  QFont f("Liberation Sans");
  f.setPixelSize(17);
  return f;
}

// Sets the objectName and returns the same pointer with its own type, so creating, naming and
// assigning fit in one expression; this name is what ResolveMainComponents and Required look up
// later.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect r,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = Named(new QLabel(text, parent), name);
  l->setGeometry(r);
  l->setAlignment(align);
  return l;
}

// maxLength defaults to 20 characters; the read-only edits (test group, time base, date, time,
// status, auto omit) are display fields that the operator cannot type into.
QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect r, int maxLength = 20, bool readOnly = false) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setGeometry(r);
  e->setMaxLength(maxLength);
  e->setReadOnly(readOnly);
  return e;
}

// Speed buttons are tool buttons with NoFocus, so clicking one leaves keyboard focus where it was;
// the checkable ones (summary, pressure, target) stay down until clicked again.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, QRect r,
                             const QString& hint = {}, bool checkable = false) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(caption);
  b->setGeometry(r);
  b->setToolTip(hint);
  b->setCheckable(checkable);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Without autoDefault the button never becomes the default button that Enter presses while it has
// focus.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect r,
                        const QString& hint = {}) {
  auto* b = Named(new QPushButton(caption, parent), name);
  b->setGeometry(r);
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

QFrame* MakePanel(QWidget* parent, const char* name, QRect r) {
  auto* p = Named(new QFrame(parent), name);
  p->setFrameShape(QFrame::StyledPanel);
  p->setFrameShadow(QFrame::Raised);
  p->setGeometry(r);
  return p;
}

// A notebook page: the page widget carries the page's caption as its accessible name.
QWidget* AddPage(QStackedWidget* book, const QString& caption) {
  auto* page = new QWidget(book);
  // The page name is the book's name, "Page" and the page's index, taken from count() before the
  // page is added; the third page of NotebookMain is therefore "NotebookMainPage2".
  page->setObjectName(book->objectName() + "Page" + QString::number(book->count()));
  page->setAccessibleName(caption);
  book->addWidget(page);
  return page;
}

// The action is owned by the menu and added to it; its hint goes to both the tooltip and the
// status tip.
QAction* MakeItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false,
                  const QString& hint = {}) {
  auto* a = Named(new QAction(caption, menu), name);
  a->setCheckable(checkable);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  menu->addAction(a);
  return a;
}

QMenu* MakeSubmenu(QMenu* menu, const char* name, const QString& caption) {
  auto* sub = Named(new QMenu(caption, menu), name);
  // The submenu's own entry gets the name plus "Item" (for example "Delete1Item"), so the menu and
  // its entry can both be found by name without sharing one.
  sub->menuAction()->setObjectName(QString::fromLatin1(name) + "Item");
  menu->addMenu(sub);
  return sub;
}

// A row of a parameter panel: label, edit and (optional) unit label.
QLineEdit* ParameterRow(QWidget* panel, int row, const char* label, const QString& caption, const char* edit,
                        const char* unit = nullptr, const QString& unitCaption = {}, int maxLength = 20) {
  // Label, edit and unit all sit on RowY(row) at height 21; the unit label is made only when a
  // unit name is given.
  MakeLabel(panel, label, caption, QRect(4, RowY(row), kLabelWidth, 21), Qt::AlignRight | Qt::AlignVCenter);
  QLineEdit* e = MakeEdit(panel, edit, QRect(kEditLeft, RowY(row), kEditWidth, 21), maxLength);
  if (unit) MakeLabel(panel, unit, unitCaption, QRect(kUnitLeft, RowY(row), 56, 21));
  return e;
}

}  // namespace

void TPrjMainForm::BuildComponents() {
  // The client area is fixed at 800 by 600, the minimum that the header declares.
  setObjectName("PrjMainForm");
  setFixedSize(kClientWidth, kClientHeight);

  // Both notebooks get their pages in the same order (title, main screen, testing), so one index
  // shows matching pages in both: kMainScreen is 1 and kTestingScreen is 2.
  Controls.NotebookTools = Named(new QStackedWidget(this), "NotebookTools");
  Controls.NotebookTools->setGeometry(0, 0, kClientWidth, kToolbarHeight);
  Controls.NotebookMain = Named(new QStackedWidget(this), "NotebookMain");
  Controls.NotebookMain->setGeometry(0, kToolbarHeight, kClientWidth, kClientHeight - kToolbarHeight);

  // Tool bars and menus come first, so their buttons and actions exist before
  // ResolveMainComponents looks them up.
  BuildToolbars();
  BuildMenus();

  // Page 0 of NotebookMain shows only the program name, centred.
  QWidget* title = AddPage(Controls.NotebookMain, "Title Page");
  MakeLabel(title, "LabelTitle", "Quellon", QRect(0, 200, kClientWidth, 40), Qt::AlignCenter);
  QWidget* main = AddPage(Controls.NotebookMain, "Main Screen");
  QWidget* testing = AddPage(Controls.NotebookMain, "Testing");

  // The equipment strip takes the top 150 pixels of the main screen page, and NotebookSetup sits
  // below it.
  BuildEquipmentPictures(main);
  Controls.NotebookSetup = Named(new QStackedWidget(main), "NotebookSetup");
  // The setup notebook gets 566 - 150 = 416 pixels.
  Controls.NotebookSetup->setGeometry(0, kEquipmentHeight, kClientWidth,
                                      Controls.NotebookMain->height() - kEquipmentHeight);
  // Enter Parameters is page 0 of NotebookSetup and Select Measurements is page 1.
  BuildParameterPage(AddPage(Controls.NotebookSetup, "Enter Parameters"));
  BuildSelectionPage(AddPage(Controls.NotebookSetup, "Select Measurements"));
  BuildTestingPage(testing);
  // Resolution waits until every build step has made its named children; an earlier lookup would
  // stop the program on a name that does not exist yet.
  BuildTimersAndDialogs();
  ResolveMainComponents(*this, Controls);
  // Initial states: the link buttons as when no instrument is connected, Back of the
  // measurements step disabled.
  Controls.sbnBoxOn2->setVisible(false);
  // The initial states are set on resolved pointers, so they must follow ResolveMainComponents.
  Controls.bbnMeasurementsBack->setEnabled(false);
  // ConnectWindowDialogs uses the resolved pointers, so it too has to follow resolution.
  ConnectWindowDialogs();

  // The workflow and the commands are wired last, once Controls is complete.
  WireTestWorkflow();
  WireCommands();
}

void TPrjMainForm::BuildToolbars() {
  // w is not const because the lambdas capture it by reference: changing it changes every later
  // rectangle. With w 90, at(2) starts at x 4 + 2 * 94 = 192 and right(1) at 800 - 94 = 706.
  int w = 90;
  const int h = 28, y = 3;
  auto at = [&](int i) { return QRect(4 + i * (w + 4), y, w, h); };
  auto right = [&](int i) { return QRect(kClientWidth - i * (w + 4), y, w, h); };
  // right2 and right1 are fixed rectangles taken at w 90, so they must be taken again whenever w
  // changes, as is done for the testing page.
  QRect right2 = right(2), right1 = right(1);

  // Page 0 of NotebookTools stays empty to match the title page of NotebookMain.
  QWidget* title = AddPage(Controls.NotebookTools, "Title");
  (void)title;

  QWidget* main = AddPage(Controls.NotebookTools, "Main Screen");
  MakeButton(main, "bbnBeginTest1", "&Test", at(0), "Start a new test");
  MakeButton(main, "bbnSetup1", "&Setup", at(1), "Set up a test, a template or the data files");
  MakeButton(main, "bbnReplayTest1", "&Replay", at(2), "Replay a stored test");
  MakeButton(main, "bbnPrintout1", "&Printout", at(3), "Print stored tests");
  MakeButton(main, "bbnTools1", "T&ools", at(4), "Copy, delete, export and rename");
  MakeButton(main, "bbnOptions1", "Optio&ns", at(5), "Program options");
  MakeButton(main, "bbnHelp1", "&Help", right2, "Help");
  MakeButton(main, "bbnClose1", "&Close", right1, "Close the program");

  QWidget* testing = AddPage(Controls.NotebookTools, "Testing");
  // The testing bar uses 80-pixel buttons: at(6) runs from 508 to 588 and right(2) starts at 800 -
  // 168 = 632, so seven buttons on the left and two on the right fit.
  w = 80;
  right2 = right(2);
  right1 = right(1);
  MakeButton(testing, "bbnToMainScrn2", "Main &Display", at(0),
             "End the group and return to the main display");
  MakeSpeedButton(testing, "sbnNewGroup", "&New Group", at(1), "Save this group and start a new one");
  MakeButton(testing, "bbnOmitRestore", "&Omit/Restore", at(2), "Omit or restore the selected shot");
  MakeSpeedButton(testing, "sbnSummary", "S&ummary", at(3), "Summary window", true);
  MakeSpeedButton(testing, "sbnPressure", "&Pressure", at(4), "Pressure window", true);
  MakeSpeedButton(testing, "sbnTarget", "&Target", at(5), "Target window", true);
  MakeSpeedButton(testing, "sbnTestNote", "Test Note", at(6), "Note of this test");
  // sbnBoxOn2 and sbnBoxOff2 share one rectangle; BuildComponents hides sbnBoxOn2, so only one of
  // them shows at a time.
  MakeSpeedButton(testing, "sbnBoxOn2", "&QLN Status", right2, "Run diagnostic");
  MakeSpeedButton(testing, "sbnBoxOff2", "QLN Status", right2, "Initialize QLN");
  MakeButton(testing, "bbnHelp2", "&Help", right1, "Help");

  QWidget* pick = AddPage(Controls.NotebookTools, "Pick Measurements");
  // w goes back to 90 for the pick and enter pages, which use only left-hand positions.
  w = 90;
  MakeButton(pick, "bbnMeasurementsBack", "<< &Back", at(0));
  MakeButton(pick, "bbnMeasurementsNext", "&Next >>", at(1), "Go on to the parameters");
  MakeButton(pick, "bbnMeasurementsCancel", "&Cancel", at(2));
  // The step caption starts 8 pixels after the fourth slot's left edge: 4 + 3 * 94 + 8 = 294.
  MakeLabel(pick, "LabelPickMeasurements", "Select the equipment and the measurements",
            QRect(at(3).left() + 8, y, 360, h));

  QWidget* enter = AddPage(Controls.NotebookTools, "Enter Parameters");
  MakeButton(enter, "bbnParamBack", "<< &Back", at(0), "Back to the measurements");
  MakeButton(enter, "bbnParamFinish", "&Finish", at(1), "Store the setup");
  MakeButton(enter, "bbnParamCancel", "&Cancel", at(2));
  MakeLabel(enter, "LabelEnterParameters", "Enter the test, gun and load parameters",
            QRect(at(3).left() + 8, y, 360, h));
}

void TPrjMainForm::BuildMenus() {
  Controls.PopupMenuSetup = Named(new QMenu(this), "PopupMenuSetup");
  MakeItem(Controls.PopupMenuSetup, "EditCurrent", "New/&Edit current test template");
  MakeItem(Controls.PopupMenuSetup, "pmLoadTemplate", "L&oad a test template...");
  // Modifyatest1 starts hidden; it is resolved into Controls, so the window's code can reach it by
  // pointer.
  MakeItem(Controls.PopupMenuSetup, "Modifyatest1", "&Modify an existing test...")->setVisible(false);
  Controls.PopupMenuSetup->addSeparator();
  MakeItem(Controls.PopupMenuSetup, "Currentgunfile1", "&Current gun file...");
  MakeItem(Controls.PopupMenuSetup, "Crrentloadfile1", "C&urrent load file...");
  MakeItem(Controls.PopupMenuSetup, "Currenttestfile1", "Cu&rrent test file...");
  Controls.PopupMenuSetup->addSeparator();
  MakeItem(Controls.PopupMenuSetup, "Newgunfile1", "New &gun file...");
  MakeItem(Controls.PopupMenuSetup, "Newloadfile1", "New &load file...");
  MakeItem(Controls.PopupMenuSetup, "Newtestfile1", "New &test file...");
  Controls.PopupMenuSetup->addSeparator();
  // The auto save and auto export items are checkable, so their check marks can show the setting.
  MakeItem(Controls.PopupMenuSetup, "AutoSaveReport", "Auto &save report option...", true);
  MakeItem(Controls.PopupMenuSetup, "Autoexportdataoption1", "Auto &export data option...", true);

  Controls.PopupMenuTools = Named(new QMenu(this), "PopupMenuTools");
  MakeItem(Controls.PopupMenuTools, "Copytests1", "&Copy test(s)...");
  QMenu* del = MakeSubmenu(Controls.PopupMenuTools, "Delete1", "&Delete");
  MakeItem(del, "DelGun", "Delete &Gun(s)...");
  MakeItem(del, "DelLoad", "Delete &Load(s)...");
  MakeItem(del, "DelTest", "Delete &Test(s)...");
  MakeItem(del, "DelTemplates", "Delete Test T&emplate(s)...");
  MakeItem(Controls.PopupMenuTools, "ExportReportsData", "&Export reports / data");
  MakeItem(Controls.PopupMenuTools, "RenameTests", "&Rename tests...");

  Controls.PopupMenuLoadSave = Named(new QMenu(this), "PopupMenuLoadSave");
  MakeItem(Controls.PopupMenuLoadSave, "pmLoad", "&Load");
  MakeItem(Controls.PopupMenuLoadSave, "pmSave", "&Save");

  Controls.PopupMenuOptions = Named(new QMenu(this), "PopupMenuOptions");
  QMenu* autoOpen =
      MakeSubmenu(Controls.PopupMenuOptions, "AutoOpenTestWindows1", "&Auto open/close windows");
  MakeItem(autoOpen, "Pressurewindow1", "&Pressure window", true);
  MakeItem(autoOpen, "Summarywindow1", "&Summary window", true);
  MakeItem(autoOpen, "Targetwindow1", "&Target window", true);
  QMenu* colours = MakeSubmenu(Controls.PopupMenuOptions, "ColorOptions", "&Color options");
  // Each item of the submenu is checkable and joins an exclusive QActionGroup owned by the menu,
  // so checking one unchecks the rest of that submenu.
  auto radioGroup = [this](QMenu* menu, std::initializer_list<std::pair<const char*, const char*>> items) {
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [name, caption] : items) group->addAction(MakeItem(menu, name, caption, true));
    (void)this;
  };
  // The heading colour takes exactly one of six choices, and each pressure curve colour takes one
  // of four.
  radioGroup(MakeSubmenu(colours, "Headingcolor1", "&Heading color"), {{"Gray3", "&Gray"},
                                                                       {"Green3", "G&reen"},
                                                                       {"Olive3", "&Olive"},
                                                                       {"Teal3", "&Teal"},
                                                                       {"Yellow3", "&Yellow"},
                                                                       {"White3", "&White"}});
  radioGroup(MakeSubmenu(colours, "PressureColor", "PressureA curve color"),
             {{"Black1", "&Black"}, {"Blue1", "Bl&ue"}, {"Green1", "&Green"}, {"Red1", "&Red"}});
  radioGroup(MakeSubmenu(colours, "PressureBcurvecolor1", "PressureB curve color"),
             {{"Black3", "&Black"}, {"Blue3", "Bl&ue"}, {"Green4", "&Green"}, {"Red3", "&Red"}});
  MakeItem(Controls.PopupMenuOptions, "EnableExportOnReplay", "&Enable report/data export on replay", true);
  // The units submenu is a two-way exclusive choice between English and metric.
  radioGroup(MakeSubmenu(Controls.PopupMenuOptions, "EnglishMetricUnits1", "E&nglish/Metric Units"),
             {{"EnglishUnits1", "English Units"}, {"MetricUnits1", "Metric Units"}});
  QMenu* printout = MakeSubmenu(Controls.PopupMenuOptions, "Printoutoptions1", "&Printout options");
  MakeItem(printout, "ColorPrinter", "&Color printer", true, "Check if using a color printer");
  MakeItem(printout, "Maximizepreview", "&Maximize preview", true, "Makes the preview window full screen");
  MakeItem(printout, "PreviewAll", "&Preview all printouts", true, "Check to preview each selected printout");
  MakeItem(printout, "ShowCenter", "Show &group center", true, "X marks the shot group's center");
  MakeItem(printout, "SolidHoles", "Solid &bullet holes", true,
           "Makes bullet holes solid instead of just a ring");
  MakeItem(printout, "AlternateFont", "Use &alternate font", true,
           "This font may work better on older printers");
  // Report options are plain checkable items rather than a group, so any number of them can be
  // checked at once.
  QMenu* reports = MakeSubmenu(Controls.PopupMenuOptions, "Reportoptions", "&Report options");
  MakeItem(reports, "RawDataReport", "&Raw data report", true);
  MakeItem(reports, "StandardReport", "&Standard report", true);
  MakeItem(reports, "LargeSampleReport", "S&tandard with multi-report summary", true);
  Controls.PopupMenuOptions->addSeparator();
  MakeItem(Controls.PopupMenuOptions, "SetLoadLabels", "&Set Load Labels...");
  // SetReportTitle starts hidden, like Modifyatest1.
  MakeItem(Controls.PopupMenuOptions, "SetReportTitle", "Set Report &Title...")->setVisible(false);

  Controls.PopupMenuHelp = Named(new QMenu(this), "PopupMenuHelp");
  MakeItem(Controls.PopupMenuHelp, "QuellonUsersManual", "&Quellon User's Manual");
  Controls.PopupMenuHelp->addSeparator();
  MakeItem(Controls.PopupMenuHelp, "About1", "&About");
}

void TPrjMainForm::BuildEquipmentPictures(QWidget* parent) {
  Controls.NotebookEquipment1 = Named(new QStackedWidget(parent), "NotebookEquipment1");
  Controls.NotebookEquipment1->setGeometry(0, 0, kClientWidth, kEquipmentHeight);
  // The caption index is the page index. Page 4 is the sample printout heading rather than a
  // picture, and pages 5 to 7 are the two-muzzle-screen forms of pages 1 to 3.
  const char* captions[8] = {"Gun Only",
                             "Gun and muzl scrns",
                             "Gun, muzl scrns and downrange scrns",
                             "Gun, muzl scrns and target",
                             "Printout heading",
                             "Gun and 2 muzl scrns",
                             "Gun, 2 muzl scrns and downrange scrns",
                             "Gun, 2 muzl scrns and target"};
  // The view toggle sits at the bottom right of each page: x 700, y 118, 92 by 26.
  const QRect viewButton(kClientWidth - 100, kEquipmentHeight - 32, 92, 26);
  for (int page = 0; page < 8; ++page) {
    QWidget* p = AddPage(Controls.NotebookEquipment1, captions[page]);
    // Page 4 gets the sample heading canvas and a button back to the equipment; continue skips the
    // picture, the view-printout button and the caption that the other pages get.
    if (page == 4) {
      MakeLabel(p, "LabelPrintoutHeading", "Sample Printout Heading", QRect(20, 24, 300, 18));
      Controls.ImageSamplePrintoutTop = Named(new CanvasView(p), "ImageSamplePrintoutTop");
      Controls.ImageSamplePrintoutTop->move(20, 46);
      Controls.ImageSamplePrintoutTop->ResizeImage(kHeadingWidth, 42);
      MakeSpeedButton(p, "sbnViewEquipment4", "View Equipment", viewButton, "Show the equipment picture");
      continue;
    }
    // Each other page gets a canvas named ImageEquip<page>, filled by SetupEquipmentPicture at the
    // full 800 by 150, then sbnViewPrintout<page> and LabelEquipCaption<page>.
    auto* picture = Named(new CanvasView(p), ("ImageEquip" + std::to_string(page)).c_str());
    picture->move(0, 0);
    picture->ResizeImage(kClientWidth, kEquipmentHeight);
    picture->Image() = SetupEquipmentPicture(page, kClientWidth, kEquipmentHeight);
    MakeSpeedButton(p, ("sbnViewPrintout" + std::to_string(page)).c_str(), "View Printout", viewButton,
                    "Show the sample printout heading");
    MakeLabel(p, ("LabelEquipCaption" + std::to_string(page)).c_str(), captions[page], QRect(8, 4, 220, 16));
  }
  // The distance labels, centred over their spans by RefreshParameterPage.
  auto distance = [&](int page, const char* name, int top) {
    // Each distance label starts empty at x 100 and 60 wide, because RefreshParameterPage moves it
    // over its span; with no fill of its own, the picture shows around its text.
    QLabel* l = MakeLabel(Controls.NotebookEquipment1->widget(page), name, QString(), QRect(100, top, 60, 16),
                          Qt::AlignCenter);
    l->setAutoFillBackground(false);
  };
  // Every page with muzzle screens (1, 3, 5, 7) gets muzzle-to-screen-1 and screen-1-to-screen-3
  // labels at y 116; those of pages 1 and 3 are the LabelEquip members of Controls.
  for (int page : {1, 3, 5, 7}) {
    const std::string n = std::to_string(page);
    distance(page, ("LabelEquip" + n + "MuzToScr1").c_str(), 116);
    distance(page, ("LabelEquip" + n + "Scr1ToScr3").c_str(), 116);
  }
  // The target pages 3 and 7 add screen 2 to target near the top and the target size at y 131.
  for (int page : {3, 7}) {
    const std::string n = std::to_string(page);
    distance(page, ("LabelEquip" + n + "Scr2ToTrgt").c_str(), 4);
    distance(page, ("LabelEquip" + n + "TrgtSize").c_str(), 131);
  }
  // Both target pages get a target type label at the same place, LabelTargetType on page 3 and
  // LabelTargetType7 on page 7.
  MakeLabel(Controls.NotebookEquipment1->widget(3), "LabelTargetType", QString(), QRect(569, 100, 108, 16),
            Qt::AlignCenter);
  MakeLabel(Controls.NotebookEquipment1->widget(7), "LabelTargetType7", QString(), QRect(569, 100, 108, 16),
            Qt::AlignCenter);
}

// Only the unit labels listed in kRows are adjusted; any other name matches no row and changes
// nothing. The edit, unit and button are looked up through Required, so all three must already
// exist.
void TPrjMainForm::FitUnitBesideCalculator(std::string_view unit) {
  struct CalculatorRow {
    const char *edit, *unit, *button;
  };
  static constexpr CalculatorRow kRows[] = {{"EditHumidity", "Label21", "sbnCalcHumidity"},
                                            {"EditBaroPress", "Label23", "sbnCalcBaroPress"}};
  for (const CalculatorRow& row : kRows) {
    if (unit != row.unit) continue;
    QLineEdit* e = Required<QLineEdit>(row.edit);
    QLabel* l = Required<QLabel>(row.unit);
    // right is 2 pixels left of the calculator button: with the buttons at x 234 it is 232.
    const int right = Required<QWidget>(row.button)->x() - 2;
    // The unit keeps its column unless its caption would run under the button.
    const int left = std::min(kUnitLeft, right - l->sizeHint().width());
    // If a caption's size hint were 40, left would be min(206, 192) = 192 and the edit would be
    // max(50, 192 - 4 - 102) = 86 wide. A caption that fits keeps left at 206 and the edit at 100.
    // The edit never gets narrower than 50.
    e->setGeometry(kEditLeft, e->y(), std::max(kEditWidth / 2, left - 4 - kEditLeft), e->height());
    l->setGeometry(left, l->y(), right - left, l->height());
  }
}

void TPrjMainForm::BuildParameterPage(QWidget* page) {
  // The page's parent is NotebookSetup, 416 high, so each panel is 412 high.
  const int panelHeight = page->parentWidget()->height() - 4;
  // Three 264-wide panels sit side by side at x 2, 268 and 534, the last ending at 798.
  QFrame* test = MakePanel(page, "PanelTest", QRect(2, 2, 264, panelHeight));
  QFrame* gun = MakePanel(page, "PanelGun", QRect(268, 2, 264, panelHeight));
  QFrame* load = MakePanel(page, "PanelLoad", QRect(534, 2, 264, panelHeight));

  // Test.
  MakeLabel(test, "Label1", "Test:", QRect(4, RowY(0), kLabelWidth, 21), Qt::AlignRight | Qt::AlignVCenter);
  // The test name edit is narrower (116) and takes 30 characters, leaving room for the read-only
  // group edit at x 222.
  MakeEdit(test, "EditTestName", QRect(kEditLeft, RowY(0), 116, 21), 30);
  MakeEdit(test, "EditTestGroup", QRect(222, RowY(0), 36, 21), 20, true);
  ParameterRow(test, 1, "Label73", "Operator:", "EditOperator");
  ParameterRow(test, 2, "Label74", "Test Bay:", "EditTestBay");
  ParameterRow(test, 3, "Label2", "Muzl to Scr1:", "EditMuzlToScr1", "Label15", "feet");
  ParameterRow(test, 4, "Label3", "Scr1 to Scr3:", "EditScr1ToScr3", "Label16", "feet");
  ParameterRow(test, 5, "Label5", "Muzl to Trgt:", "EditMuzlToTrgt", "Label18", "feet");
  ParameterRow(test, 6, "Label6", "Target Size:", "EditTrgtSize", "Label19", "inches");
  ParameterRow(test, 7, "Label7", "Temperature:", "EditTemperature", "Label20", QString::fromUtf8("°F"));
  ParameterRow(test, 8, "Label8", "Humidity:", "EditHumidity", "Label21", "%");
  MakeSpeedButton(test, "sbnCalcHumidity", "...", QRect(234, RowY(8), 24, 21),
                  "Humidity from dry and wet bulb");
  ParameterRow(test, 9, "Label9", "Altitude:", "EditAltitude", "Label22", "feet");
  ParameterRow(test, 10, "Label10", "Baro Press:", "EditBaroPress", "Label23", "in Hg");
  MakeSpeedButton(test, "sbnCalcBaroPress", "...", QRect(234, RowY(10), 24, 21),
                  "Barometric pressure from the absolute pressure");
  // Called only after both calculator buttons and both unit labels exist, since it finds them by
  // name: Label21 is the humidity unit and Label23 the pressure unit.
  FitUnitBesideCalculator("Label21");
  FitUnitBesideCalculator("Label23");
  MakeLabel(test, "Label70", "Time Scale:", QRect(4, RowY(11), kLabelWidth, 21),
            Qt::AlignRight | Qt::AlignVCenter);
  // The time base edit is read-only and changes through UpDownTimeBase, whose range 5 to 15 in
  // steps of 5 allows 5, 10 or 15; it starts at 5, and each click goes to UpDownTimeBaseClick.
  MakeEdit(test, "EditTimeBase", QRect(kEditLeft, RowY(11), 40, 21), 20, true);
  Controls.UpDownTimeBase = Named(new TUpDown(test), "UpDownTimeBase");
  Controls.UpDownTimeBase->setGeometry(kEditLeft + 40, RowY(11), 16, 21);
  Controls.UpDownTimeBase->SetRange(5, 15);
  Controls.UpDownTimeBase->SetIncrement(5);
  Controls.UpDownTimeBase->SetPosition(5);
  connect(Controls.UpDownTimeBase, &TUpDown::clicked, this, &TPrjMainForm::UpDownTimeBaseClick);
  // "Msec." follows the up-down at x 102 + 62 = 164.
  MakeLabel(test, "Label71", "Msec.", QRect(kEditLeft + 62, RowY(11), 50, 21));
  MakeLabel(test, "LabelDateEdit", "Test Date:", QRect(4, RowY(12), kLabelWidth, 21),
            Qt::AlignRight | Qt::AlignVCenter);
  MakeEdit(test, "EditDate", QRect(kEditLeft, RowY(12), kEditWidth, 21), 20, true);
  MakeLabel(test, "Label14", "Test Time:", QRect(4, RowY(13), kLabelWidth, 21),
            Qt::AlignRight | Qt::AlignVCenter);
  MakeEdit(test, "EditTime", QRect(kEditLeft, RowY(13), kEditWidth, 21), 20, true);

  // Gun.
  MakeLabel(gun, "Label45", "Gun:", QRect(4, RowY(0), kLabelWidth, 21), Qt::AlignRight | Qt::AlignVCenter);
  MakeEdit(gun, "EditGunName", QRect(kEditLeft, RowY(0), 128, 21));
  MakeSpeedButton(gun, "sbnGunName", "...", QRect(234, RowY(0), 24, 21), "Load or save a gun");
  ParameterRow(gun, 1, "Label26", "Mfg / Model:", "EditMfgModel");
  ParameterRow(gun, 2, "Label27", "Caliber:", "EditCaliber");
  ParameterRow(gun, 3, "Label28", "Serial #:", "EditSerNo");
  ParameterRow(gun, 4, "LabelGun17", "Vel Correction:", "EditGun17", "LabelGunUnit17", "fps");
  ParameterRow(gun, 5, "LabelGun18", "Press Correction:", "EditGun18", "LabelGunUnit18", "PSI");
  ParameterRow(gun, 6, "Label4", "Xducer A ID:", "EditXducerIDA");
  ParameterRow(gun, 7, "Label37", "Offset Press:", "EditOffsetPressA", "LabelOffsetA", "PSI");
  ParameterRow(gun, 8, "LabelGun14", "PC/Press:", "EditGunPCA", "LabelPCPA", "PC/PSI");
  ParameterRow(gun, 9, "LabelGun15", "Press/Volt:", "EditGunPPVA", "LabelPPVA", "PSI");
  MakeLabel(gun, "Label30", "Filter:", QRect(4, RowY(10), kLabelWidth, 21),
            Qt::AlignRight | Qt::AlignVCenter);
  // The filter lists have no pointer here; they reach Controls as cbPressFilterA and
  // cbPressFilterB through ResolveMainComponents, and PressFilter(0) or PressFilter(1) picks one.
  Named(new QComboBox(gun), "cbPressFilterA")->setGeometry(kEditLeft, RowY(10), 156, 21);
  ParameterRow(gun, 11, "Label11", "Xducer B ID:", "EditXducerIDB");
  ParameterRow(gun, 12, "Label12", "Offset Press:", "EditOffsetPressB", "LabelOffsetB", "PSI");
  ParameterRow(gun, 13, "Label24", "PC/Press:", "EditGunPCB", "LabelPCPB", "PC/PSI");
  ParameterRow(gun, 14, "Label29", "Press/Volt:", "EditGunPPVB", "LabelPPVB", "PSI");
  MakeLabel(gun, "Label32", "Filter:", QRect(4, RowY(15), kLabelWidth, 21),
            Qt::AlignRight | Qt::AlignVCenter);
  Named(new QComboBox(gun), "cbPressFilterB")->setGeometry(kEditLeft, RowY(15), 156, 21);

  // Load.
  MakeLabel(load, "Label55", "Load:", QRect(4, RowY(0), kLabelWidth, 21), Qt::AlignRight | Qt::AlignVCenter);
  MakeEdit(load, "EditLoadName", QRect(kEditLeft, RowY(0), 128, 21));
  MakeSpeedButton(load, "sbnLoadName", "...", QRect(234, RowY(0), 24, 21), "Load or save a load");
  ParameterRow(load, 1, "Label39", "Bullet Mfg:", "EditBullMfg");
  ParameterRow(load, 2, "Label40", "Bullet Wgt:", "EditBullWgt", "Label58", "grains");
  ParameterRow(load, 3, "Label41", "Bullet Style:", "EditBullStyle");
  // The drag table button sits in the label column of row 4, with a short "B.C.:" label between it
  // and the edit.
  MakeSpeedButton(load, "sbnDragTable", "G1", QRect(36, RowY(4), 30, 21), "Choose the drag table");
  MakeLabel(load, "Label42", "B.C.:", QRect(68, RowY(4), 32, 21), Qt::AlignRight | Qt::AlignVCenter);
  MakeEdit(load, "EditBC", QRect(kEditLeft, RowY(4), kEditWidth, 21));
  ParameterRow(load, 5, "Label43", "Powder:", "EditPowder");
  ParameterRow(load, 6, "Label44", "Powder Wgt:", "EditPowderWgt", "Label59", "grains");
  ParameterRow(load, 7, "Label46", "Lot Number:", "EditLotNumber");
  ParameterRow(load, 8, "Label47", "Primer:", "EditPrimer");
  ParameterRow(load, 9, "Label48", "Brass:", "EditBrass");
  // LabelLoad12 and LabelLoad13 are resolved into Controls, so the window's code can set their
  // captions.
  ParameterRow(load, 10, "LabelLoad12", "Max Avg Press", "EditLoad12");
  ParameterRow(load, 11, "LabelLoad13", "Avg Velocity", "EditLoad13");
  MakeLabel(load, "Label51", "Note:", QRect(4, RowY(12), kLabelWidth, 21), Qt::AlignRight | Qt::AlignTop);
  auto* note = Named(new QPlainTextEdit(load), "MemoLoadNote");
  // The note spans 4 rows plus 6 pixels (98 high); tabChangesFocus makes Tab move to the next
  // control instead of typing a tab.
  note->setGeometry(kEditLeft, RowY(12), 156, 4 * kRow + 6);
  note->setTabChangesFocus(true);

  // Every parameter edit checks its entry when the operator leaves it.
  for (const TEntryEdit& e : kEntryEdits) {
    // Every edit named in kEntryEdits must exist by now, or RequiredChild stops the program, so
    // this loop must stay after all rows. Each edit's exit check calls ParameterEditExit with that
    // edit and its parameter number.
    QLineEdit* edit = RequiredChild<QLineEdit>(this, e.edit);
    const int k = e.parameter;
    InstallExitCheck(edit, [this, edit, k] { ParameterEditExit(edit, k); });
  }
}

void TPrjMainForm::BuildSelectionPage(QWidget* page) {
  auto* equipment = Named(new QGroupBox(" Step 1:  Select Equipment ", page), "GroupBoxSelectEquipment");
  equipment->setGeometry(8, 4, 250, 206);
  auto* measurements =
      Named(new QGroupBox(" Step 2:  Select Measurements ", page), "GroupBoxSelectMeasurements");
  measurements->setGeometry(266, 4, 526, 318);

  // Each control is a radio or check button as SelIsRadio says, named by SelName so that
  // ResolveMainComponents can place it in Controls.selection.
  auto place = [&](Sel s, QWidget* parent, int x, int y, int w = 170) {
    QAbstractButton* b = SelIsRadio(s) ? static_cast<QAbstractButton*>(new QRadioButton(parent))
                                       : static_cast<QAbstractButton*>(new QCheckBox(parent));
    b->setObjectName(SelName(s));
    b->setText(SelCaption(s));
    b->setGeometry(x, y, w, 20);
    if (SelIsRadio(s)) {
      // Radios are not exclusive just because they share a group box; only the QButtonGroups below
      // pair them. A radio reports only when it turns on, so SelectionClick runs once for each
      // choice, while a check box reports both ways.
      b->setAutoExclusive(false);
      connect(b, &QAbstractButton::toggled, this, [this, s](bool on) {
        if (on) SelectionClick(s);
      });
    } else if (s != Sel::cboxRoundNumber) {
      connect(b, &QAbstractButton::toggled, this, [this, s](bool) { SelectionClick(s); });
    }
  };
  place(Sel::cboxEquipPressXducers, equipment, 12, 24);
  place(Sel::rbtnEquipXducerA, equipment, 34, 46);
  place(Sel::rbtnEquipXducerAB, equipment, 34, 68);
  place(Sel::cboxEquipMuzzleScreens, equipment, 12, 98);
  place(Sel::rbtnEquipTwoScreens, equipment, 34, 120);
  place(Sel::rbtnEquipThreeScreens, equipment, 34, 142);
  place(Sel::cboxEquipAcousticTarget, equipment, 12, 172);
  // The two pairs of radio buttons choose one of two each.
  for (auto [a, b] : {std::pair{Sel::rbtnEquipXducerA, Sel::rbtnEquipXducerAB},
                      std::pair{Sel::rbtnEquipTwoScreens, Sel::rbtnEquipThreeScreens}}) {
    // The buttons are found again by name, because place does not return them; each group is owned
    // by the equipment box.
    auto* group = new QButtonGroup(equipment);
    group->setExclusive(true);
    group->addButton(RequiredChild<QAbstractButton>(this, SelName(a)));
    group->addButton(RequiredChild<QAbstractButton>(this, SelName(b)));
  }

  // Column 1 holds channel A, then channel B, at a 22-pixel pitch, with each curve box at x 12 and
  // its measurements indented to 30. A runs from y 24 to 112, then y becomes 134 + 8 = 142 for B.
  int y = 24;
  for (Sel s : {Sel::cboxPressCurveA, Sel::cboxPeakPressA, Sel::cboxTimeToPeakA, Sel::cboxRiseTimeA,
                Sel::cboxAreaUnderCurveA}) {
    place(s, measurements, s == Sel::cboxPressCurveA ? 12 : 30, y);
    y += 22;
  }
  y += 8;
  for (Sel s : {Sel::cboxPressCurveB, Sel::cboxPeakPressB, Sel::cboxTimeToPeakB, Sel::cboxRiseTimeB,
                Sel::cboxAreaUnderCurveB}) {
    place(s, measurements, s == Sel::cboxPressCurveB ? 12 : 30, y);
    y += 22;
  }
  // Column 2 starts again at y 24, at x 190.
  y = 24;
  for (Sel s : {Sel::cboxInstrumentalVelocity, Sel::cboxProofDifference}) {
    place(s, measurements, 190, y);
    y += 22;
  }
  // The Round Number box is only 20 wide (at y 68); its caption is the separate LabelRoundNumber,
  // whose text is pushed right with spaces.
  place(Sel::cboxRoundNumber, measurements, 190, y, 20);
  MakeLabel(measurements, "LabelRoundNumber", "     Round Number", QRect(200, y, 140, 20));
  y += 22;
  for (Sel s : {Sel::cboxTimeOfDayFired, Sel::cboxTargetCoordinates, Sel::cboxTimeOfFlight,
                Sel::cboxBallisticCoefficient, Sel::cboxDownrangeVelocity}) {
    place(s, measurements, 190, y);
    y += 22;
  }
  // The burst group sits at the right of the measurements box, with the rate of fire box first and
  // the other two indented.
  auto* burst = Named(new QGroupBox(" Burst ", measurements), "GroupBoxBurst");
  burst->setGeometry(352, 18, 166, 92);
  place(Sel::cboxBurstRateOfFire, burst, 8, 20, 152);
  place(Sel::cboxBurstInstVelocity, burst, 22, 42, 140);
  place(Sel::cboxBurstEpochTime, burst, 22, 64, 140);

  MakeLabel(page, "LabelEquipmentList", "Equipment List", QRect(8, 214, 250, 18));
  Named(new QListWidget(page), "ListBoxEquipmentList1")->setGeometry(8, 234, 250, 88);
  MakeLabel(page, "LabelSamplePrintout", "Sample Printout Heading", QRect(20, 328, 300, 18));
  Controls.ImageSamplePrintout = Named(new CanvasView(page), "ImageSamplePrintout");
  Controls.ImageSamplePrintout->move(20, 348);
  Controls.ImageSamplePrintout->ResizeImage(kHeadingWidth, 42);

  // The model starts as the form: every control enabled, Round Number checked and greyed.
  for (TControlState& c : selection_.c) c = {false, true};
  // Round Number is set after the loop and overrides its unchecked, enabled state.
  selection_[Sel::cboxRoundNumber] = {true, false};
}

void TPrjMainForm::BuildTestingPage(QWidget* page) {
  auto* background = Named(new CanvasView(page), "ImageTesting");
  background->move(0, 0);
  // The background canvas covers the top 166 pixels of the page behind the equipment picture and
  // the labels.
  background->ResizeImage(kClientWidth, 166, 0xF0F0F0);

  Controls.NotebookTestingEquip = Named(new QStackedWidget(page), "NotebookTestingEquip");
  Controls.NotebookTestingEquip->setGeometry(4, 14, 285, 140);
  // There are seven equipment pages, each with a picture and a hidden, read-only, unfocusable
  // status edit named EditTestStatus<i>.
  for (int i = 0; i < 7; ++i) {
    QWidget* p = AddPage(Controls.NotebookTestingEquip, QString("Equipment %1").arg(i));
    // The setup picture of the same equipment; the target has a panel of its own here.
    constexpr int kPictureOf[7] = {0, 1, 2, 1, 5, 6, 5};
    auto* picture = Named(new CanvasView(p), ("ImageTestEquip" + std::to_string(i)).c_str());
    picture->move(0, 0);
    picture->ResizeImage(285, 140);
    picture->Image() = TestingEquipmentPicture(kPictureOf[i], 285, 140);
    QLineEdit* status =
        MakeEdit(p, ("EditTestStatus" + std::to_string(i)).c_str(), QRect(4, 4, 100, 22), 20, true);
    status->setFocusPolicy(Qt::NoFocus);
    status->setVisible(false);
  }
  // Pages 1, 3, 4 and 6 get the two screen distance captions that Controls holds as LabelTest1, 3,
  // 4 and 6.
  for (int i : {1, 3, 4, 6}) {
    const std::string n = std::to_string(i);
    MakeLabel(Controls.NotebookTestingEquip->widget(i), ("LabelTest" + n + "MuzToScr1").c_str(), QString(),
              QRect(100, 116, 60, 16), Qt::AlignCenter);
    MakeLabel(Controls.NotebookTestingEquip->widget(i), ("LabelTest" + n + "Scr1ToScr3").c_str(), QString(),
              QRect(200, 116, 60, 16), Qt::AlignCenter);
  }
  // The screen-2-to-target label starts hidden, at the top that kScr2ToTrgtTestLabelTop gives.
  MakeLabel(page, "LabelTest3Scr2ToTrgt", QString(), QRect(400, kScr2ToTrgtTestLabelTop, 80, 16),
            Qt::AlignCenter)
      ->setVisible(false);

  // The target panel is 147 square with a 145-pixel canvas inset by 1 inside its frame, and it
  // starts hidden.
  QFrame* target =
      MakePanel(page, "PanelTestTarget", QRect(kTestTargetPanelLeft, kTestTargetPanelTop, 147, 147));
  auto* small = Named(new CanvasView(target), "ImageTestTarget");
  small->move(1, 1);
  small->ResizeImage(145, 145);
  target->setVisible(false);

  MakeLabel(page, "LabelTestName", QString(), QRect(300, 96, 320, 18));
  MakeLabel(page, "LabelTestGroup", QString(), QRect(300, 116, 150, 18));
  MakeLabel(page, "LabelTestShots", QString(), QRect(456, 116, 150, 18));
  // The "Edited" sign starts hidden.
  MakeLabel(page, "LabelEditSign", "Edited", QRect(300, 138, 150, 18))->setVisible(false);
  // The "Auto omit" marker is a read-only, unfocusable edit with a red base and white text, hidden
  // until it is needed.
  QLineEdit* autoOmit = MakeEdit(page, "EditAutoOmit", QRect(456, 138, 90, 20), 20, true);
  autoOmit->setText("Auto omit");
  autoOmit->setFocusPolicy(Qt::NoFocus);
  QPalette red = autoOmit->palette();
  red.setColor(QPalette::Base, QColor(0xFF, 0x00, 0x00));
  red.setColor(QPalette::Text, Qt::white);
  autoOmit->setPalette(red);
  autoOmit->setVisible(false);

  auto* scroll = Named(new QScrollArea(page), "ScrollBoxTesting");
  // The scroll area fills the page below the 166-pixel top: 566 - 166 = 400 high. Its 798-by-565
  // content is taller, so it scrolls vertically only.
  scroll->setGeometry(0, 166, kClientWidth, page->parentWidget()->height() - 166);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content widget is made without a parent; setWidget gives it to the scroll area.
  auto* content = new QWidget;
  content->setObjectName("ScrollBoxTestingContent");
  content->resize(kClientWidth - 2, 565);
  scroll->setWidget(content);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The heading strip is at y 25, 24 high, so it ends at y 49, exactly where the grid begins.
  auto* top = Named(new CanvasView(content), "ImageTopOfShotGrid");
  top->move(0, 25);
  top->ResizeImage(kHeadingWidth, 24, 0xC0C0C0);
  // The grid starts with 2 rows and 1 column, and has no headers and no scroll bars of its own,
  // since the scroll area scrolls it. It is read-only and selects one whole row at a time.
  auto* grid = Named(new QTableWidget(2, 1, content), "StringGridTesting");
  grid->setGeometry(0, 49, kHeadingWidth, 490);
  grid->setFont(GridFont());
  grid->horizontalHeader()->setVisible(false);
  grid->verticalHeader()->setVisible(false);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The curve strip sits at x 650 beside the grid, with the same top and the same 490 height.
  auto* curves = Named(new CanvasView(content), "ImageTestingCurves");
  curves->move(650, 49);
  curves->ResizeImage(kCurveStripWidth, 490, 0xF0F0F0);

  // Beside the screens picture, above the test's labels: nothing of the picture runs through it.
  QFrame* burst = MakePanel(page, "PanelReadBurst", QRect(300, 36, 480, 52));
  auto* read = MakeLabel(
      burst, "StaticTextReadBurst",
      "After shooting the burst, click this panel to process the data ----      GET BURST DATA   ----",
      QRect(2, 2, 476, 48), Qt::AlignCenter);
  // The instruction wraps inside the 476-pixel label and shows a pointing hand; the panel starts
  // hidden.
  read->setWordWrap(true);
  read->setCursor(Qt::PointingHandCursor);
  burst->setVisible(false);
}

void TPrjMainForm::BuildTimersAndDialogs() {
  // No timer is started here. The test loop and abort timers tick every 250 ms and the safety
  // timer every 9000 ms; only the abort and safety timers get their handlers in this method.
  Controls.TimerTestLoop = Named(new QTimer(this), "TimerTestLoop");
  Controls.TimerTestLoop->setInterval(250);
  Controls.TimerAbort = Named(new QTimer(this), "TimerAbort");
  Controls.TimerAbort->setInterval(250);
  Controls.TimerSafety = Named(new QTimer(this), "TimerSafety");
  Controls.TimerSafety->setInterval(9000);
  connect(Controls.TimerAbort, &QTimer::timeout, this, &TPrjMainForm::TimerAbortTimer);
  connect(Controls.TimerSafety, &QTimer::timeout, this, &TPrjMainForm::TimerSafetyTimer);
}

void TPrjMainForm::ConnectWindowDialogs() {
  const TMainComponents& c = Controls;
  connect(c.bbnClose1, &QPushButton::clicked, this, &TPrjMainForm::bbnClose1Click);
  connect(c.sbnTestNote, &QAbstractButton::clicked, this, &TPrjMainForm::sbnTestNoteClick);
  connect(c.SetLoadLabels, &QAction::triggered, this, &TPrjMainForm::SetLoadLabelsClick);
  connect(c.About1, &QAction::triggered, this, &TPrjMainForm::About1Click);
  // Both Help buttons, on the main and testing tool bars, run the same handler.
  connect(c.bbnHelp1, &QPushButton::clicked, this, &TPrjMainForm::bbnHelp1Click);
  connect(c.bbnHelp2, &QPushButton::clicked, this, &TPrjMainForm::bbnHelp1Click);
}
