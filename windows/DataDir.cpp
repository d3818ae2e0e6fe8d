/*
 * Lists the records of one file in a fixed-size dialog with three pages (tests, guns, loads),
 * chosen by the mode row of DataDirMode. OK loads, renames or deletes the chosen or marked
 * records. The constructor builds all pages and wires the handlers, and the first show defers
 * FormActivate, which restores the persistent options from Settings before listing; the destructor
 * writes them back. Each option page of the test list snapshots its controls into saved_ when it
 * opens and restores them on Cancel. Results leave through globals such as PickResult,
 * SelectionList, RenameRecord and FileErrorState, and row helpers use 1-based rows, so grid row =
 * row - 1.
 */
#include "DataDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "BusyCursor.h"
#include "Cp1252.h"
#include "DataDirLogic.h"
#include "ExitCheck.h"
#include "FileNames.h"
#include "Helpers.h"
#include "MainFormAccess.h"
#include "NameList.h"
#include "PrjConst.h"
#include "RecordDeletion.h"
#include "RecordFiles.h"
#include "UserInterface.h"

// Set once in the constructor (GotoText, the name the Goto item searches for; PromptText, the
// status prompt) and by ShowSearchStatus.
QString GotoText;
QString PromptText;
QString SearchStatusText;

namespace {

// Height of the test info panel while an option page is open; the next one is its height with only
// the prompt showing.
constexpr int kInfoHeightOpen = 70;
constexpr int kInfoHeightPrompt = 30;
// A test listing longer than this, counting its heading row, triggers the once-only size warning
// in ShowTestInfoPage.
constexpr int kTooManyRows = 4000;

QFont FormFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(15);
  return f;
}

// A day number of the settings as a date, and back.
QDate DateOfDay(TDateTime day) {
  // A day number that is not finite or is more than 3 million days from the base falls back to day
  // 0. The fraction is truncated toward zero, so 1.75 becomes base + 1 and -1.5 becomes base - 1.
  if (!std::isfinite(day) || std::fabs(day) > 3e6) day = 0;
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(day)));
}
TDateTime DayOfDate(const QDate& d) {
  // Gives whole days only, so a round trip through DateOfDay loses any time of day.
  return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(d));
}

// The settings' date format for the date pickers: the day, month and year letters.
QString PickerFormat(const std::string& format) {
  // Maps each run of one letter, in any case, to the date picker's letters. With "dd/mm/yyyy", the
  // runs "dd", "/", "mm", "/" and "yyyy" give "dd/MM/yyyy". Day and month runs are capped at two
  // letters, and a year run of one or two letters becomes "yy", else "yyyy". Other characters are
  // copied as their run stands.
  QString out;
  const QString f = QString::fromLatin1(format.c_str());
  for (int i = 0; i < f.size();) {
    QChar c = f[i].toLower();
    int n = 1;
    while (i + n < f.size() && f[i + n].toLower() == c) ++n;
    if (c == 'd')
      out += QString(std::min(n, 2), 'd');
    else if (c == 'm')
      out += QString(std::min(n, 2), 'M');
    else if (c == 'y')
      out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    else
      out += QString(n, f[i]);
    i += n;
  }
  // An empty settings format gives a month-first default.
  return out.isEmpty() ? QStringLiteral("MM/dd/yyyy") : out;
}

MsgResult Box(const std::string& text, MsgKind kind, MsgButtons buttons = MsgButtons::Ok) {
  return UI().ShowMessage(text, kind, buttons);
}

// Starts with one cell. The grid is read-only with single whole-row selection, and Tab leaves it
// instead of moving between cells.
void SetupGrid(QTableWidget* grid) {
  grid->setColumnCount(1);
  grid->setRowCount(1);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->verticalHeader()->setMinimumSectionSize(20);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setMinimumSectionSize(5);
  grid->horizontalHeader()->setFixedHeight(20);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setShowGrid(true);
  grid->setWordWrap(false);
  grid->setTabKeyNavigation(false);
}

// Two fixed-width, sunken, centred panels named after the bar plus "Panel0" and "Panel1". They are
// handed back through the reference parameters.
QStatusBar* StatusBar(QWidget* parent, const char* name, QLabel*& panel0, int width0, QLabel*& panel1,
                      int width1) {
  auto* bar = new QStatusBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setSizeGripEnabled(false);
  auto panel = [&](int width, int index) {
    auto* l = new QLabel(bar);
    l->setObjectName(QString::fromLatin1(name) + QStringLiteral("Panel") + QString::number(index));
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    bar->addWidget(l);
    return l;
  };
  panel0 = panel(width0, 0);
  panel1 = panel(width1, 1);
  return bar;
}

// One widget of a table of widgets: the member it goes into, its objectName and caption, and
// where it sits (for the widgets that are placed by hand).
template <class W>
struct WidgetRow {
  // A reference to the form's member pointer, so assigning through a const row still fills the
  // member.
  W*& widget;
  const char* name;
  const char* caption;
  int x = 0, y = 0;
  QString Caption() const { return QString::fromLatin1(caption); }
};

// Creates the buttons of a table on parent, each at its place.
template <class W, std::size_t N>
void PlaceButtons(const WidgetRow<W> (&rows)[N], QWidget* parent) {
  // W must be constructible from a caption and a parent, as the check boxes and radio buttons used
  // below are.
  for (const WidgetRow<W>& r : rows) {
    r.widget = new W(r.Caption(), parent);
    r.widget->setObjectName(QString::fromLatin1(r.name));
    r.widget->move(r.x, r.y);
  }
}

}  // namespace

// A function-local static that starts as the native open-file dialog. It is returned by reference,
// so assigning to it changes what every later FileButtonClick calls.
TDataDirForm::FileChooser& TDataDirForm::ChooseFile() {
  static FileChooser chooser = [](QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
  };
  return chooser;
}

// Fixed 25 px high and not auto-default, so a focused button does not take over the Enter key.
QPushButton* TDataDirForm::Button(QWidget* parent, const char* name, const QString& caption, int width) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(width, 25);
  b->setAutoDefault(false);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Creation

QWidget* TDataDirForm::BuildTestPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("GetTestData"));
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  PanelTestTools = new QWidget(page);
  PanelTestTools->setObjectName(QStringLiteral("PanelTestTools"));
  PanelTestTools->setFixedHeight(33);
  auto* tools = new QHBoxLayout(PanelTestTools);
  tools->setContentsMargins(4, 4, 4, 4);
  tools->setSpacing(4);
  const WidgetRow<QPushButton> toolButtons[] = {
      {bbnTestOK, "bbnTestOK", "&OK"},
      {bbnTestFile, "bbnTestFile", "&Test file..."},
      {bbnTestSearch, "bbnTestSearch", "&Search..."},
      {bbnTestView, "bbnTestView", "&View..."},
      {bbnTestCancel, "bbnTestCancel", "&Cancel"},
  };
  // The assignment inside the call fills each member through the row's reference before the button
  // is laid out.
  for (const auto& b : toolButtons) tools->addWidget(b.widget = Button(PanelTestTools, b.name, b.Caption()));
  tools->addStretch();
  v->addWidget(PanelTestTools);

  PanelTestInfo = new QWidget(page);
  PanelTestInfo->setObjectName(QStringLiteral("PanelTestInfo"));
  PanelTestInfo->setFixedHeight(kInfoHeightOpen);
  auto* infoLayout = new QVBoxLayout(PanelTestInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  // The order of the pages added below fixes their indices: 0 prompt, 1 date range, 2 gun name, 3
  // load name, 4 view options. ShowTestInfoPage switches on these indices.
  NotebookTestInfo = new QStackedWidget(PanelTestInfo);
  NotebookTestInfo->setObjectName(QStringLiteral("NotebookTestInfo"));
  infoLayout->addWidget(NotebookTestInfo);
  v->addWidget(PanelTestInfo);

  // 0 "Prompt"
  auto* prompt = new QWidget;
  prompt->setObjectName(QStringLiteral("Prompt"));
  StatusBarTest = StatusBar(prompt, "StatusBarTest", StatusBarTestPanel0, 300, StatusBarTestPanel1, 200);
  // Placed by hand inside the prompt page, 2 px down, across the full 792 px form width.
  StatusBarTest->setGeometry(0, 2, 792, 26);
  NotebookTestInfo->addWidget(prompt);

  auto label = [](QWidget* parent, const QString& text, int x, int y, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    if (bold) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    return l;
  };
  // The OK and Cancel buttons at the right of an option page.
  auto okCancel = [this](QWidget* parent, QPushButton*& ok, const char* okName, const char* okCaption,
                         QPushButton*& cancel, const char* cancelName, const char* cancelCaption) {
    ok = Button(parent, okName, QString::fromLatin1(okCaption), 80);
    ok->move(600, 35);
    cancel = Button(parent, cancelName, QString::fromLatin1(cancelCaption), 80);
    cancel->move(690, 35);
  };

  // 1 "SearchDate"
  auto* dates = new QWidget;
  dates->setObjectName(QStringLiteral("SearchDate"));
  label(dates, QStringLiteral("Search By Date Range"), 8, 6, true);
  // Each end of the range: its label, its check box and its date picker, at their x.
  struct DateRow {
    const char* caption;
    int labelX, checkX, dateX;
    QCheckBox*& checked;
    QDateEdit*& date;
    const char* name;
  };
  // Each end of the range has a check box that switches it on and a date picker, named after the
  // row with "Checked" appended for the box.
  const DateRow dateRows[] = {
      {"Begin Date:", 8, 96, 118, dtpTestBeginDateChecked, dtpTestBeginDate, "dtpTestBeginDate"},
      {"End Date:", 272, 346, 368, dtpTestEndDateChecked, dtpTestEndDate, "dtpTestEndDate"},
  };
  for (const DateRow& d : dateRows) {
    label(dates, QString::fromLatin1(d.caption), d.labelX, 38);
    d.checked = new QCheckBox(dates);
    d.checked->setObjectName(QString::fromLatin1(d.name) + QStringLiteral("Checked"));
    d.checked->move(d.checkX, 39);
    d.date = new QDateEdit(dates);
    d.date->setObjectName(QString::fromLatin1(d.name));
    d.date->setCalendarPopup(true);
    d.date->setGeometry(d.dateX, 35, 130, 24);
  }
  okCancel(dates, bbnSearchDateOK, "bbnSearchDateOK", "OK", bbnSearchDateCancel, "bbnSearchDateCancel",
           "Cancel");
  NotebookTestInfo->addWidget(dates);

  // 2 "SearchGun", 3 "Search Load": a check box, the name's label and edit, the list button.
  struct NamePage {
    const char *page, *boxCaption, *nameCaption, *listCaption;
    QCheckBox*& box;
    const char* boxName;
    QLineEdit*& edit;
    const char* editName;
    QPushButton *&list, *&ok, *&cancel;
    const char *listName, *okName, *cancelName;
  };
  const NamePage namePages[] = {
      {"SearchGun", "Search By Gun Name", "Gun Name:", "&List gun names", cboxSearchByGun, "cboxSearchByGun",
       EditSearchGun, "EditSearchGun", bbnSearchGunList, bbnSearchGunOK, bbnSearchGunCancel,
       "bbnSearchGunList", "bbnSearchGunOK", "bbnSearchGunCancel"},
      {"Search Load", "Search By Load Name", "Load Name:", "&List load names", cboxSearchByLoad,
       "cboxSearchByLoad", EditSearchLoad, "EditSearchLoad", bbnSearchLoadList, bbnSearchLoadOk,
       bbnSearchLoadCancel, "bbnSearchLoadList", "bbnSearchLoadOk", "bbnSearchLoadCancel"},
  };
  for (const NamePage& n : namePages) {
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(n.page));
    n.box = new QCheckBox(QString::fromLatin1(n.boxCaption), p);
    n.box->setObjectName(QString::fromLatin1(n.boxName));
    n.box->move(8, 6);
    label(p, QString::fromLatin1(n.nameCaption), 8, 38);
    n.edit = new QLineEdit(p);
    n.edit->setObjectName(QString::fromLatin1(n.editName));
    // Search names are limited to 20 characters.
    n.edit->setMaxLength(20);
    n.edit->setGeometry(96, 35, 210, 24);
    n.list = Button(p, n.listName, QString::fromLatin1(n.listCaption), 130);
    n.list->move(320, 35);
    okCancel(p, n.ok, n.okName, "&OK", n.cancel, n.cancelName, "&Cancel");
    NotebookTestInfo->addWidget(p);
  }

  // 4 "View Options"
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("View Options"));
  label(view, QStringLiteral("Select View Options"), 8, 6, true);
  const WidgetRow<QCheckBox> checks[] = {
      {cboxTestShots, "cboxTestShots", "Shots", 180, 6},
      {cboxTestDate, "cboxTestDate", "Date", 260, 6},
      {cboxTestEquip, "cboxTestEquip", "Measured", 330, 6},
      {cboxTestOperator, "cboxTestOperator", "Operator", 430, 6},
      {cboxTestBay, "cboxTestBay", "Test Bay", 180, 26},
      {cboxTestGun, "cboxTestGun", "Gun Name", 260, 26},
      {cboxTestLoad, "cboxTestLoad", "Load Name", 360, 26},
  };
  PlaceButtons(checks, view);
  const WidgetRow<QRadioButton> radios[] = {
      {rbnSortTestName, "rbnSortTestName", "Sort Test Name", 180, 47},
      {rbnSortTestDate, "rbnSortTestDate", "Sort Test Date", 310, 47},
      {rbnSortOff, "rbnSortOff", "Sort Off", 440, 47},
  };
  PlaceButtons(radios, view);
  okCancel(view, bbnViewOK, "bbnViewOK", "OK", bbnViewCancel, "bbnViewCancel", "Cancel");
  NotebookTestInfo->addWidget(view);

  // Stretch factor 1 lets the grid take all height the fixed panels leave.
  sGridTestData = new QTableWidget(page);
  sGridTestData->setObjectName(QStringLiteral("sGridTestData"));
  SetupGrid(sGridTestData);
  v->addWidget(sGridTestData, 1);
  return page;
}

QWidget* TDataDirForm::BuildNamePage(bool gun) {
  // The gun and the load page differ in their names, the file button's and the sort box's
  // captions, and the width of the status bar's second panel.
  struct NamePageNames {
    const char *page, *tools, *ok, *file, *fileCaption, *cancel, *sort, *sortCaption, *info, *notebook, *bar;
    int panel1Width;
    const char* grid;
  };
  static const NamePageNames kNames[] = {
      {"GetGunData", "PanelGunTools", "bbnGunOK", "bbnGunFile", "&Gun file...", "bbnGunCancel", "cboxGunSort",
       "Sort gun names", "PanelGunInfo", "NotebookGunInfo", "StatusBarGun", 50, "sGridGunData"},
      {"GetLoadData", "PanelLoadTools", "bbnLoadOK", "bbnLoadFile", "&Load file...", "bbnLoadCancel",
       "cboxLoadSort", "Sort load names", "PanelLoadInfo", "NotebookLoadInfo", "StatusBarLoad", 200,
       "sGridLoadData"},
  };
  // Index 0 holds the gun names and index 1 the load names.
  const NamePageNames& n = kNames[gun ? 0 : 1];
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(n.page));
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* tools = new QWidget(page);
  tools->setObjectName(QString::fromLatin1(n.tools));
  tools->setFixedHeight(33);
  auto* h = new QHBoxLayout(tools);
  h->setContentsMargins(4, 4, 4, 4);
  h->setSpacing(4);
  QPushButton* ok = Button(tools, n.ok, QStringLiteral("&OK"));
  QPushButton* file = Button(tools, n.file, QString::fromLatin1(n.fileCaption));
  QPushButton* cancel = Button(tools, n.cancel, QStringLiteral("&Cancel"));
  auto* sort = new QCheckBox(QString::fromLatin1(n.sortCaption), tools);
  sort->setObjectName(QString::fromLatin1(n.sort));
  h->addWidget(ok);
  h->addWidget(file);
  h->addWidget(cancel);
  h->addSpacing(12);
  h->addWidget(sort);
  h->addStretch();
  v->addWidget(tools);

  auto* info = new QWidget(page);
  info->setObjectName(QString::fromLatin1(n.info));
  info->setFixedHeight(30);
  auto* notebook = new QStackedWidget(info);
  notebook->setObjectName(QString::fromLatin1(n.notebook));
  notebook->setGeometry(0, 0, 792, 30);
  auto* prompt = new QWidget;
  prompt->setObjectName(QStringLiteral("Prompt"));
  // Filled in by StatusBar through its reference parameters.
  QLabel *p0 = nullptr, *p1 = nullptr;
  QStatusBar* bar = StatusBar(prompt, n.bar, p0, 300, p1, n.panel1Width);
  bar->setGeometry(0, 2, 792, 26);
  notebook->addWidget(prompt);
  v->addWidget(info);

  auto* grid = new QTableWidget(page);
  grid->setObjectName(QString::fromLatin1(n.grid));
  SetupGrid(grid);
  v->addWidget(grid, 1);

  // The widgets are made through locals so one body serves both pages, then stored into the
  // members of the page being built.
  if (gun) {
    bbnGunOK = ok, bbnGunFile = file, bbnGunCancel = cancel, cboxGunSort = sort, StatusBarGun = bar;
    StatusBarGunPanel0 = p0, StatusBarGunPanel1 = p1, sGridGunData = grid;
  } else {
    bbnLoadOK = ok, bbnLoadFile = file, bbnLoadCancel = cancel, cboxLoadSort = sort, StatusBarLoad = bar;
    StatusBarLoadPanel0 = p0, StatusBarLoadPanel1 = p1, sGridLoadData = grid;
  }
  return page;
}

TDataDirForm::TDataDirForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("DataDirForm"));
  setFont(FormFont());
  // Fixed at 792 by 473, the width the status bars are placed to.
  setFixedSize(792, 473);  // a dialog border: neither resized nor maximized

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  NotebookMain = new QStackedWidget(this);
  NotebookMain->setObjectName(QStringLiteral("NotebookMain"));
  layout->addWidget(NotebookMain);
  // The pages are added in record-kind order (tests, guns, loads), so page index = recordKind_ - 1
  // as the set-up below relies on.
  NotebookMain->addWidget(BuildTestPage());
  NotebookMain->addWidget(BuildNamePage(true));
  NotebookMain->addWidget(BuildNamePage(false));

  // Menus.
  pmenuTestSearch = new QMenu(this);
  pmenuTestSearch->setObjectName(QStringLiteral("pmenuTestSearch"));
  auto action = [](QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  const WidgetRow<QAction> searchActions[] = {
      {optionDateRange, "optionDateRange", "&Date range..."},
      {optionGunName, "optionGunName", "&Gun name..."},
      {optionLoadName, "optionLoadName", "&Load name..."},
      {optionResetSearch, "optionResetSearch", "&Reset searches"},
  };
  for (const auto& a : searchActions) a.widget = action(pmenuTestSearch, a.name, a.Caption());
  pmenuGoto = new QMenu(this);
  pmenuGoto->setObjectName(QStringLiteral("pmenuGoto"));
  GotoName = action(pmenuGoto, "GotoName", QStringLiteral("Goto:"));
  N1 = pmenuGoto->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  DeselectAll = action(pmenuGoto, "DeselectAll", QStringLiteral("Deselect all"));
  SelectAll = action(pmenuGoto, "SelectAll", QStringLiteral("Select all"));
  // The marking items stay hidden until the mode row shows whether marking is on.
  for (QAction* a : {N1, DeselectAll, SelectAll}) a->setVisible(false);

  // Handlers.
  for (QPushButton* ok : {bbnTestOK, bbnGunOK, bbnLoadOK})
    connect(ok, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  for (QPushButton* c : {bbnTestCancel, bbnGunCancel, bbnLoadCancel})
    connect(c, &QPushButton::clicked, this, [this] { bbnCancelClick(); });
  // Kinds 1 to 3 pick each page's file button through PageButtons, so the buttons must already
  // exist.
  for (int kind = 1; kind <= 3; ++kind)
    connect(PageButtons(kind).file, &QPushButton::clicked, this, [this, kind] { FileButtonClick(kind); });
  connect(bbnTestSearch, &QPushButton::clicked, this, [this] { bbnTestSearchClick(); });
  connect(bbnTestView, &QPushButton::clicked, this, [this] { ShowTestInfoPage(4); });
  connect(optionDateRange, &QAction::triggered, this, [this] { ShowTestInfoPage(1); });
  connect(optionGunName, &QAction::triggered, this, [this] { ShowTestInfoPage(2); });
  connect(optionLoadName, &QAction::triggered, this, [this] { ShowTestInfoPage(3); });
  connect(optionResetSearch, &QAction::triggered, this, [this] { optionResetSearchClick(); });
  for (QPushButton* ok : {bbnSearchDateOK, bbnSearchGunOK, bbnSearchLoadOk, bbnViewOK})
    connect(ok, &QPushButton::clicked, this, [this] { LeaveOptionPage(false); });
  for (QPushButton* c : {bbnSearchDateCancel, bbnSearchGunCancel, bbnSearchLoadCancel, bbnViewCancel})
    connect(c, &QPushButton::clicked, this, [this] { LeaveOptionPage(true); });
  connect(cboxSearchByGun, &QCheckBox::toggled, this, [this] { cboxSearchByGunClick(); });
  connect(cboxSearchByLoad, &QCheckBox::toggled, this, [this] { cboxSearchByLoadClick(); });
  // Editing the name re-checks whether OK may be pressed, but only while its search box is
  // checked.
  connect(EditSearchGun, &QLineEdit::textChanged, this, [this] {
    if (cboxSearchByGun->isChecked()) SearchEnablingRule(true);
  });
  connect(EditSearchLoad, &QLineEdit::textChanged, this, [this] {
    if (cboxSearchByLoad->isChecked()) SearchEnablingRule(false);
  });
  connect(bbnSearchGunList, &QPushButton::clicked, this, [this] { bbnSearchListClick(true); });
  connect(bbnSearchLoadList, &QPushButton::clicked, this, [this] { bbnSearchListClick(false); });
  // Before FormActivate has restored the options, setting a sort box from Settings must not start
  // a listing.
  connect(cboxGunSort, &QCheckBox::toggled, this, [this] {
    if (optionsRestored_) ShowGunList();
  });
  connect(cboxLoadSort, &QCheckBox::toggled, this, [this] {
    if (optionsRestored_) ShowLoadList();
  });
  connect(GotoName, &QAction::triggered, this, [this] { GotoNameClick(); });
  connect(SelectAll, &QAction::triggered, this, [this] { MarkAll(true); });
  connect(DeselectAll, &QAction::triggered, this, [this] { MarkAll(false); });
  for (QTableWidget* grid : {sGridTestData, sGridGunData, sGridLoadData}) {
    // In multi-select, a double-click toggles the row's mark (row + 1 makes it 1-based); otherwise
    // it acts as OK.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
      if (multiSelect_)
        ToggleMark(row + 1);
      else
        GridDoubleClick();
    });
    grid->installEventFilter(this);
    // GridExit, run as the grid's exit check, stores the column widths into Settings.
    InstallExitCheck(grid, [this, grid] { GridExit(grid); });
  }

  // FormCreate.
  optionsRestored_ = false;
  deleteMode_ = false;
  optionsCancelled_ = false;
  // The mode row fixes the record kind, and with it the page shown, and whether rows are marked,
  // deleted or renamed.
  const TDataDirModeRow& m = DataDirModeRow(DataDirMode);
  const TDataDirFileKind& kind = DataDirFileKind(m.recordKind);
  NotebookMain->setCurrentIndex(m.recordKind - 1);
  recordKind_ = m.recordKind;
  multiSelect_ = m.multiSelect;
  deleteMode_ = m.deleteMode;
  // RenameRecord stays -1 unless OK finds a record number above 0.
  if (m.renameRecord) RenameRecord = -1;
  const char* const nameField[] = {MainFormField::TestName, MainFormField::GunName, MainFormField::LoadName};
  PageButtons().ok->setText(QString::fromLatin1(m.ok));
  setWindowTitle(QString::fromLatin1(kind.caption) + FileNameText(Settings.*kind.file));
  // The Goto text comes from the main window's name field of the same kind; tests also pass the
  // test group.
  GotoText = FromCp1252(DataDirGotoText(
      recordKind_, DataDirTemplates, ToCp1252(MainFormFieldText(nameField[recordKind_ - 1])),
      recordKind_ == 1 ? ToCp1252(MainFormFieldText(MainFormField::TestGroup)) : std::string()));
  PromptText = FromCp1252(DataDirPrompt(multiSelect_, DataDirKindWord(recordKind_, DataDirTemplates)));
  for (QAction* a : {N1, DeselectAll, SelectAll}) a->setVisible(multiSelect_);
  // A blank Goto text hides the Goto item.
  if (!GotoText.trimmed().isEmpty()) {
    GotoName->setText(QStringLiteral("Goto: ") + GotoText);
    GotoName->setVisible(true);
  } else {
    GotoName->setVisible(false);
  }
  SearchStatusText.clear();
  NotebookTestInfo->setCurrentIndex(0);
  PanelTestInfo->setFixedHeight(kInfoHeightPrompt);
}

TDataDirForm::~TDataDirForm() {
  // FormDestroy: every persistent option from its control into its setting.
  Settings.DataDirShots = cboxTestShots->isChecked();
  Settings.DataDirEquip = cboxTestEquip->isChecked();
  Settings.DataDirDate = cboxTestDate->isChecked();
  Settings.DataDirGun = cboxTestGun->isChecked();
  Settings.DataDirLoad = cboxTestLoad->isChecked();
  Settings.DataDirOperator = cboxTestOperator->isChecked();
  Settings.DataDirTestBay = cboxTestBay->isChecked();
  // The sort is kept as two flags, and both false means no sort; RestoreOptions lets the name flag
  // win when both are set.
  Settings.DataDirSort = rbnSortTestName->isChecked();
  Settings.DataDirSortDate = rbnSortTestDate->isChecked();
  Settings.DataDirBgnDate = DayOfDate(dtpTestBeginDate->date());
  Settings.DataDirBgnChk = dtpTestBeginDateChecked->isChecked();
  Settings.DataDirEndDate = DayOfDate(dtpTestEndDate->date());
  Settings.DataDirEndChk = dtpTestEndDateChecked->isChecked();
  Settings.DataDirGunChk = cboxSearchByGun->isChecked();
  Settings.DataDirGunName = ToCp1252(EditSearchGun->text());
  Settings.DataDirLoadChk = cboxSearchByLoad->isChecked();
  Settings.DataDirLoadName = ToCp1252(EditSearchLoad->text());
  Settings.DataDirGunSort = cboxGunSort->isChecked();
  Settings.DataDirLoadSort = cboxLoadSort->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Activation

void TDataDirForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show activates. The zero-delay timer runs FormActivate from the event loop
  // after this event returns.
  if (activated_) return;
  activated_ = true;
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TDataDirForm::RestoreOptions() {
  cboxTestShots->setChecked(Settings.DataDirShots);
  cboxTestEquip->setChecked(Settings.DataDirEquip);
  cboxTestDate->setChecked(Settings.DataDirDate);
  cboxTestGun->setChecked(Settings.DataDirGun);
  cboxTestLoad->setChecked(Settings.DataDirLoad);
  cboxTestOperator->setChecked(Settings.DataDirOperator);
  cboxTestBay->setChecked(Settings.DataDirTestBay);
  rbnSortTestName->setChecked(Settings.DataDirSort);
  // When both flags are set, the name sort wins.
  rbnSortTestDate->setChecked(Settings.DataDirSortDate && !Settings.DataDirSort);
  if (!Settings.DataDirSort && !Settings.DataDirSortDate) {
    // Neither: no sort. No button of the group is checked until the view page opens.
    rbnSortOff->setAutoExclusive(false);
    rbnSortTestName->setAutoExclusive(false);
    rbnSortTestDate->setAutoExclusive(false);
    rbnSortOff->setChecked(false);
    rbnSortTestName->setChecked(false);
    rbnSortTestDate->setChecked(false);
    for (QRadioButton* r : {rbnSortOff, rbnSortTestName, rbnSortTestDate}) r->setAutoExclusive(true);
  }
  const QString format = PickerFormat(Settings.DateFormat);
  dtpTestBeginDate->setDisplayFormat(format);
  dtpTestEndDate->setDisplayFormat(format);
  dtpTestBeginDate->setDate(DateOfDay(Settings.DataDirBgnDate));
  dtpTestBeginDateChecked->setChecked(Settings.DataDirBgnChk);
  dtpTestEndDate->setDate(DateOfDay(Settings.DataDirEndDate));
  dtpTestEndDateChecked->setChecked(Settings.DataDirEndChk);
  cboxSearchByGun->setChecked(Settings.DataDirGunChk);
  EditSearchGun->setText(FromCp1252(Settings.DataDirGunName));
  cboxSearchByLoad->setChecked(Settings.DataDirLoadChk);
  EditSearchLoad->setText(FromCp1252(Settings.DataDirLoadName));
  cboxGunSort->setChecked(Settings.DataDirGunSort);
  cboxLoadSort->setChecked(Settings.DataDirLoadSort);
}

void TDataDirForm::FormActivate() {
  RestoreOptions();
  // The flag is raised only after restoring, so the toggled handlers of the sort and search boxes
  // stay quiet while RestoreOptions sets them.
  optionsRestored_ = true;
  if (recordKind_ == 1)
    ShowTestInfoPage(0);
  else if (recordKind_ == 2)
    ShowGunList();
  else
    ShowLoadList();
  QPushButton* ok = recordKind_ == 1 ? bbnTestOK : recordKind_ == 2 ? bbnGunOK : bbnLoadOK;
  ok->setFocus();
  // The offer to clear a search comes after the list is on screen, and only for tests.
  if (recordKind_ == 1) OfferSearchReset();
}

// ---------------------------------------------------------------------------------------------
// Listing

TTestListOptions TDataDirForm::TestOptions() const {
  TTestListOptions o;
  o.multiSelect = multiSelect_;
  o.templates = DataDirTemplates;
  o.shots = cboxTestShots->isChecked();
  o.measured = cboxTestEquip->isChecked();
  o.date = cboxTestDate->isChecked();
  o.operatorName = cboxTestOperator->isChecked();
  o.testBay = cboxTestBay->isChecked();
  o.gunName = cboxTestGun->isChecked();
  o.loadName = cboxTestLoad->isChecked();
  // Name sort takes precedence; neither radio checked means off.
  o.sort = rbnSortTestName->isChecked()   ? TestSort::Name
           : rbnSortTestDate->isChecked() ? TestSort::Date
                                          : TestSort::Off;
  o.beginChecked = dtpTestBeginDateChecked->isChecked();
  o.beginDate = DayOfDate(dtpTestBeginDate->date());
  o.endChecked = dtpTestEndDateChecked->isChecked();
  o.endDate = DayOfDate(dtpTestEndDate->date());
  o.gunSearch = cboxSearchByGun->isChecked();
  o.gunSearchText = ToCp1252(EditSearchGun->text());
  o.loadSearch = cboxSearchByLoad->isChecked();
  o.loadSearchText = ToCp1252(EditSearchLoad->text());
  o.dateFormat = Settings.DateFormat;
  // GridSetting slots 1 to 17 are copied; slot 0 is left as initialized.
  for (int i = 1; i <= 17; ++i) o.widths[static_cast<std::size_t>(i)] = Settings.GridSetting[i];
  return o;
}

// Row 0 of the listing is the heading row, so a listing of n rows fills n - 1 grid rows, and
// listing row r goes to grid row r - 1. Repainting is suspended while the cells are filled.
void TDataDirForm::ApplyListing(QTableWidget* grid, const TRecordListing& l) {
  grid->setUpdatesEnabled(false);
  grid->clearSelection();
  grid->clear();
  grid->setColumnCount(l.columnCount());
  grid->setRowCount(std::max(0, l.rowCount() - 1));
  QStringList headings;
  for (int c = 0; c < l.columnCount(); ++c) headings << FromCp1252(l.cell(0, c));
  grid->setHorizontalHeaderLabels(headings);
  for (int c = 0; c < l.columnCount(); ++c) grid->setColumnWidth(c, l.widths[static_cast<std::size_t>(c)]);
  const QColor fixed = grid->palette().color(QPalette::Button);
  for (int r = 1; r < l.rowCount(); ++r) {
    for (int c = 0; c < l.columnCount(); ++c) {
      auto* item = new QTableWidgetItem(FromCp1252(l.cell(r, c)));
      // The first fixedCols columns are centred and coloured like buttons.
      if (c < l.fixedCols) {
        item->setBackground(fixed);
        item->setTextAlignment(Qt::AlignCenter);
      }
      grid->setItem(r - 1, c, item);
    }
  }
  if (grid->rowCount() > 0) grid->setCurrentCell(0, 0);
  grid->scrollToTop();
  grid->setUpdatesEnabled(true);
}

void TDataDirForm::ListTests(const std::string& file) {
  BusyCursor busy;
  const TTestListOptions o = TestOptions();
  const QFontMetrics metrics(sGridTestData->font());
  // The text as a cell shows it: with the margins the style puts on both sides of a cell's text.
  const int margins =
      2 * (sGridTestData->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sGridTestData) + 1);
  // The previous column layout goes in, and the layout this listing used comes back in l.columns.
  const TRecordListing l = ListTestRecords(
      file, o, [&](const std::string& text) { return metrics.horizontalAdvance(FromCp1252(text)) + margins; },
      columns_);
  columns_ = l.columns;
  recColumn_ = l.recColumn;
  listingOk_ = l.ok;
  nothingToLoad_ = l.nothingToLoad;
  // Keeps the options this listing was made with, so GridExit saves widths for the columns
  // actually shown, even if the view checks changed since.
  listedOptions_ = o;
  ApplyListing(sGridTestData, l);
}

void TDataDirForm::ListGuns(const std::string& file) {
  BusyCursor busy;
  // Index 0 stays 0; slots 1 to 17 come from the settings.
  std::array<int, 18> widths{};
  for (int i = 1; i <= 17; ++i) widths[static_cast<std::size_t>(i)] = Settings.GridSetting[i];
  const TRecordListing l = ListGunRecords(file, multiSelect_, cboxGunSort->isChecked(), widths);
  recColumn_ = l.recColumn;
  listingOk_ = l.ok;
  nothingToLoad_ = l.nothingToLoad;
  ApplyListing(sGridGunData, l);
}

void TDataDirForm::ListLoads(const std::string& file) {
  BusyCursor busy;
  std::array<int, 18> widths{};
  for (int i = 1; i <= 17; ++i) widths[static_cast<std::size_t>(i)] = Settings.GridSetting[i];
  const TRecordListing l = ListLoadRecords(file, multiSelect_, cboxLoadSort->isChecked(), widths);
  recColumn_ = l.recColumn;
  listingOk_ = l.ok;
  nothingToLoad_ = l.nothingToLoad;
  ApplyListing(sGridLoadData, l);
}

void TDataDirForm::SetPrompt(const QString& text) {
  QLabel* panel = recordKind_ == 1   ? StatusBarTestPanel0
                  : recordKind_ == 2 ? StatusBarGunPanel0
                                     : StatusBarLoadPanel0;
  panel->setText(text);
  // Repaints now so the prompt shows before a listing that runs without returning to the event
  // loop.
  panel->repaint();
}

void TDataDirForm::ShowGunList() {
  EnableControls(false);
  BusyCursor busy;
  SetPrompt(QStringLiteral("Loading..."));
  ListGuns(Settings.GunFile);
  SetPrompt(PromptText);
  busy.restore();
  EnableControls(true);
}

void TDataDirForm::ShowLoadList() {
  EnableControls(false);
  BusyCursor busy;
  SetPrompt(QStringLiteral("Loading..."));
  ListLoads(Settings.LoadFile);
  SetPrompt(PromptText);
  busy.restore();
  EnableControls(true);
}

// Covers the three pages' tool buttons, sort boxes and grids; the option pages' own controls are
// left alone.
void TDataDirForm::EnableControls(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{bbnTestOK, bbnTestFile, bbnTestSearch, bbnTestView,
                                                    bbnTestCancel, bbnGunOK, bbnGunFile, bbnGunCancel,
                                                    bbnLoadOK, bbnLoadFile, bbnLoadCancel, cboxGunSort,
                                                    cboxLoadSort, sGridTestData, sGridGunData, sGridLoadData})
    w->setEnabled(on);
}

void TDataDirForm::ShowSearchStatus() {
  QStringList words;
  if (dtpTestBeginDateChecked->isChecked() || dtpTestEndDateChecked->isChecked())
    words << QStringLiteral("Date");
  if (cboxSearchByGun->isChecked()) words << QStringLiteral("Gun name");
  if (cboxSearchByLoad->isChecked()) words << QStringLiteral("Load name");
  // With the begin date and the gun search on, this gives "Search:  Date, Gun name"; with no
  // condition on, it is empty.
  SearchStatusText =
      words.isEmpty() ? QString() : QStringLiteral("Search:  ") + words.join(QStringLiteral(", "));
  StatusBarTestPanel1->setText(SearchStatusText);
}

void TDataDirForm::OfferSearchReset() {
  if (!(dtpTestBeginDateChecked->isChecked() || dtpTestEndDateChecked->isChecked() ||
        cboxSearchByGun->isChecked() || cboxSearchByLoad->isChecked()))
    return;
  if (Box("A search condition is set.\r\n\r\nReset (clear) the search?", MsgKind::Information,
          MsgButtons::YesNo) == MsgResult::Yes)
    optionResetSearchClick();
}

// Only the switches are cleared, while the dates and name texts stay for next time. The test list
// is then made again.
void TDataDirForm::optionResetSearchClick() {
  EnableControls(false);
  dtpTestBeginDateChecked->setChecked(false);
  dtpTestEndDateChecked->setChecked(false);
  cboxSearchByLoad->setChecked(false);
  cboxSearchByGun->setChecked(false);
  ShowSearchStatus();
  SetPrompt(QStringLiteral("Loading..."));
  ListTests(Settings.TestFile);
  SetPrompt(PromptText);
  EnableControls(true);
}

void TDataDirForm::ShowTestInfoPage(int page) {
  EnableControls(false);
  switch (page) {
    case 0: {
      // On Cancel, the page still current tells which snapshot to put back. The gun and load pages
      // share saved_.search and saved_.searchText, as only one page is open at a time.
      if (optionsCancelled_) {
        switch (NotebookTestInfo->currentIndex()) {
          case 1:
            dtpTestBeginDate->setDate(saved_.beginDate);
            dtpTestEndDate->setDate(saved_.endDate);
            dtpTestBeginDateChecked->setChecked(saved_.beginChecked);
            dtpTestEndDateChecked->setChecked(saved_.endChecked);
            break;
          case 2:
            cboxSearchByGun->setChecked(saved_.search);
            EditSearchGun->setText(saved_.searchText);
            break;
          case 3:
            cboxSearchByLoad->setChecked(saved_.search);
            EditSearchLoad->setText(saved_.searchText);
            break;
          case 4: {
            QCheckBox* view[] = {cboxTestShots, cboxTestDate, cboxTestEquip, cboxTestOperator,
                                 cboxTestBay,   cboxTestGun,  cboxTestLoad};
            // This order of view boxes must match the one the snapshot in case 4 is taken in.
            for (std::size_t i = 0; i < 7; ++i) view[i]->setChecked(saved_.view[i]);
            (saved_.sort == 1   ? rbnSortTestName
             : saved_.sort == 2 ? rbnSortTestDate
                                : rbnSortOff)
                ->setChecked(true);
            break;
          }
          default:
            break;
        }
      }
      PanelTestInfo->setFixedHeight(kInfoHeightPrompt);
      NotebookTestInfo->setCurrentIndex(0);
      SetPrompt(QStringLiteral("Loading..."));
      ShowSearchStatus();
      ListTests(Settings.TestFile);
      SetPrompt(PromptText);
      EnableControls(true);
      // rowCount() + 1 counts the heading: 4000 data rows give 4001 and warn, while 3999 do not.
      // FileTooLargeShown keeps the warning to one showing.
      if (sGridTestData->rowCount() + 1 > kTooManyRows && !FileTooLargeShown && DataDirMode != 5) {
        FileTooLargeShown = true;
        Box("This test file is getting too large.\r\nStart a new test file soon.", MsgKind::Information);
      }
      return;
    }
    // Pages 1 to 4 take a snapshot of their controls and open the taller info panel; page 0 alone
    // lists again.
    case 1:
      saved_.beginDate = dtpTestBeginDate->date();
      saved_.endDate = dtpTestEndDate->date();
      saved_.beginChecked = dtpTestBeginDateChecked->isChecked();
      saved_.endChecked = dtpTestEndDateChecked->isChecked();
      PanelTestInfo->setFixedHeight(kInfoHeightOpen);
      break;
    case 2:
      saved_.search = cboxSearchByGun->isChecked();
      saved_.searchText = EditSearchGun->text();
      PanelTestInfo->setFixedHeight(kInfoHeightOpen);
      SearchEnablingRule(true);
      break;
    case 3:
      saved_.search = cboxSearchByLoad->isChecked();
      saved_.searchText = EditSearchLoad->text();
      PanelTestInfo->setFixedHeight(kInfoHeightOpen);
      SearchEnablingRule(false);
      break;
    case 4: {
      QCheckBox* view[] = {cboxTestShots, cboxTestDate, cboxTestEquip, cboxTestOperator,
                           cboxTestBay,   cboxTestGun,  cboxTestLoad};
      for (std::size_t i = 0; i < 7; ++i) saved_.view[i] = view[i]->isChecked();
      // The sort code is 1 for name, 2 for date and 0 for off, as case 4 above reads it back.
      saved_.sort = rbnSortTestName->isChecked() ? 1 : rbnSortTestDate->isChecked() ? 2 : 0;
      cboxTestShots->setEnabled(!DataDirTemplates);
      PanelTestInfo->setFixedHeight(kInfoHeightOpen);
      // While the view page is open, one sort button is always checked, Sort Off when neither sort
      // is.
      if (!rbnSortTestName->isChecked() && !rbnSortTestDate->isChecked()) rbnSortOff->setChecked(true);
      break;
    }
    // An unknown page re-enables the controls and leaves the stack where it is.
    default:
      EnableControls(true);
      return;
  }
  NotebookTestInfo->setCurrentIndex(page);
}

void TDataDirForm::LeaveOptionPage(bool cancelled) {
  optionsCancelled_ = cancelled;
  ShowTestInfoPage(0);
}

void TDataDirForm::bbnTestSearchClick() {
  const QRect frame = frameGeometry();
  // The menu opens 24 px below the frame's top, under the Search button's x.
  pmenuTestSearch->popup(QPoint(frame.left() + bbnTestSearch->x(), frame.top() + 24));
}

void TDataDirForm::SearchEnablingRule(bool gun) {
  QCheckBox* box = gun ? cboxSearchByGun : cboxSearchByLoad;
  QLineEdit* edit = gun ? EditSearchGun : EditSearchLoad;
  QPushButton* ok = gun ? bbnSearchGunOK : bbnSearchLoadOk;
  QPushButton* list = gun ? bbnSearchGunList : bbnSearchLoadList;
  // While searching by name, OK needs a non-blank name; with the search off, OK is free and the
  // name controls are disabled.
  if (box->isChecked()) {
    ok->setEnabled(!edit->text().trimmed().isEmpty());
    list->setEnabled(true);
    edit->setEnabled(true);
  } else {
    ok->setEnabled(true);
    list->setEnabled(false);
    edit->setEnabled(false);
  }
}

void TDataDirForm::cboxSearchByGunClick() {
  if (optionsRestored_) SearchEnablingRule(true);
}

void TDataDirForm::cboxSearchByLoadClick() {
  if (optionsRestored_) SearchEnablingRule(false);
}

void TDataDirForm::bbnSearchListClick(bool gun) {
  // NameListKind tells the picker which names to list (2 guns, 3 loads). PickResult 0 after it
  // closes means a name was picked.
  NameListKind = gun ? 2 : 3;
  TFormNameList picker(this);
  picker.exec();
  if (PickResult == 0) (gun ? EditSearchGun : EditSearchLoad)->setText(FromCp1252(PickedName));
}

// ---------------------------------------------------------------------------------------------
// Rows, marks and Goto

QTableWidget* TDataDirForm::PageGrid() const {
  return recordKind_ == 1 ? sGridTestData : recordKind_ == 2 ? sGridGunData : sGridLoadData;
}

int TDataDirForm::SelectedRow() {
  QTableWidget* grid = PageGrid();
  int top = -1;
  // The result is the topmost selected row; with no selection, the current row is used, and 0 when
  // there is neither. For example, selected grid rows 4 and 2 give 2 + 1 = 3.
  for (const QTableWidgetSelectionRange& r : grid->selectedRanges())
    if (top < 0 || r.topRow() < top) top = r.topRow();
  if (top < 0) top = grid->currentRow();
  return top < 0 ? 0 : top + 1;
}

void TDataDirForm::ShowRow(int row) {
  QTableWidget* grid = PageGrid();
  // Only rows 1 to rowCount() are shown; any other value is ignored.
  if (row < 1 || row >= grid->rowCount() + 1) return;
  grid->setCurrentCell(row - 1, 0);
  grid->selectRow(row - 1);
  if (QTableWidgetItem* item = grid->item(row - 1, 0))
    grid->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

int TDataDirForm::SearchNameColumn(bool withGroup, int firstRow, int lastRow) {
  QTableWidget* grid = PageGrid();
  // In multi-select, column 0 holds the X marks, which moves the name one column right.
  const int column = multiSelect_ ? 2 : 1;
  const std::string wanted = UpperAscii(TrimText(ToCp1252(GotoText)));
  for (int row = firstRow; row <= lastRow; ++row) {
    QTableWidgetItem* item = grid->item(row - 1, column);
    if (!item) continue;
    std::string cell = ToCp1252(item->text());
    // Tests compared without their group keep only the text before '|'. Both sides are trimmed and
    // upper-cased before comparing.
    if (recordKind_ == 1 && !withGroup) cell = TextBefore(cell, '|');
    if (UpperAscii(TrimText(cell)) == wanted) return row;
  }
  return 0;
}

int TDataDirForm::FindGotoRow(bool withGroup) {
  const int last = PageGrid()->rowCount();
  // The search starts below the selection. With 10 rows and row 4 selected, rows 5 to 10 are
  // searched, then 1 to 4; with nothing selected, s is 1 and a single pass covers all rows.
  const int s = SelectedRow() + 1;
  int found = SearchNameColumn(withGroup, s, last);
  // Round again from the top, up to the selected row itself.
  if (found == 0 && s > 1) found = SearchNameColumn(withGroup, 1, s - 1);
  return found;
}

void TDataDirForm::GotoNameClick() {
  // The group takes part only for tests whose main-window group number is above 0, and not when
  // listing templates.
  const bool withGroup = recordKind_ == 1 &&
                         CellNumber(ToCp1252(MainFormFieldText(MainFormField::TestGroup))) > 0 &&
                         !DataDirTemplates;
  const int row = FindGotoRow(withGroup);
  if (row > 0)
    ShowRow(row);
  else
    Box("No match for: " + ToCp1252(GotoText), MsgKind::Information);
}

void TDataDirForm::ToggleMark(int row) {
  QTableWidget* grid = PageGrid();
  if (!multiSelect_ || row < 1 || row > grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row - 1, 0);
  if (!item) return;
  // Any text other than a trimmed "X" counts as unmarked and becomes "X".
  item->setText(item->text().trimmed() == QStringLiteral("X") ? QString() : QStringLiteral("X"));
}

void TDataDirForm::MarkAll(bool mark) {
  QTableWidget* grid = PageGrid();
  if (!multiSelect_) return;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (QTableWidgetItem* item = grid->item(r, 0)) item->setText(mark ? QStringLiteral("X") : QString());
}

void TDataDirForm::GridDoubleClick() {
  bbnOKClick();
}

bool TDataDirForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == sGridTestData || watched == sGridGunData || watched == sGridLoadData)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // In multi-select, X in either case toggles the selected row's mark and is consumed; every
    // other key goes on to the grid.
    if (multiSelect_ && (key->text() == QStringLiteral("X") || key->text() == QStringLiteral("x"))) {
      ToggleMark(SelectedRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDataDirForm::contextMenuEvent(QContextMenuEvent* event) {
  pmenuGoto->popup(event->globalPos());
}

void TDataDirForm::GridExit(QTableWidget* grid) {
  // After a failed listing the columns do not match the slots, so no width is saved.
  if (!listingOk_) return;
  auto width = [grid](int column) { return grid->columnWidth(column); };
  if (grid == sGridTestData) {
    const TTestListOptions& o = listedOptions_;
    // Test slots: 1 record, 2 name in templates or 3 otherwise, 4 shots, 5 measured, 6 gun, 7
    // load, 16 operator, 17 bay. Each optional slot is saved only if that column was listed.
    Settings.GridSetting[1] = width(columns_.Rec);
    Settings.GridSetting[o.templates ? 2 : 3] = width(columns_.Name);
    if (o.shots && !o.templates) Settings.GridSetting[4] = width(columns_.Shots);
    if (o.measured) Settings.GridSetting[5] = width(columns_.Measured);
    if (o.gunName) Settings.GridSetting[6] = width(columns_.Gun);
    if (o.loadName) Settings.GridSetting[7] = width(columns_.Load);
    if (o.operatorName) Settings.GridSetting[16] = width(columns_.Operator);
    if (o.testBay) Settings.GridSetting[17] = width(columns_.TestBay);
  } else {
    // Gun widths go to slots 8 to 11 and load widths to 12 to 15, taken from four columns starting
    // at recColumn_.
    const int first = grid == sGridGunData ? 8 : 12;
    for (int i = 0; i < 4; ++i) Settings.GridSetting[first + i] = width(recColumn_ + i);
  }
}

// ---------------------------------------------------------------------------------------------
// OK, Cancel and the file buttons

void TDataDirForm::bbnOKClick() {
  FileErrorState = 0;
  PickResult = 0;
  QTableWidget* grid = PageGrid();
  BusyCursor busy;
  // okBusy_ points at this call's cursor only while OK runs. Forget clears it on every way out,
  // the early return included, so reject and the delete callback see it only then.
  okBusy_ = &busy;
  struct Forget {
    BusyCursor*& p;
    ~Forget() { p = nullptr; }
  } forget{okBusy_};
  if (multiSelect_) {
    EnableControls(false);
    // Lets the disabled controls repaint without taking user input before the rows are read.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::vector<TMarkedRow> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
      QTableWidgetItem* mark = grid->item(r, 0);
      QTableWidgetItem* rec = grid->item(r, recColumn_);
      // Each row gives its mark text and record-number text; rows lacking either cell are skipped.
      if (mark && rec) rows.push_back({ToCp1252(mark->text()), ToCp1252(rec->text())});
    }
    SelectionList = SelectionFromMarks(rows, deleteMode_);
  } else if (nothingToLoad_) {
    busy.restore();
    Box("Nothing to load", MsgKind::Information);
    // PickResult 1 means nothing was loaded.
    PickResult = 1;
  } else {
    const int row = SelectedRow();
    QTableWidgetItem* rec = row > 0 ? grid->item(row - 1, recColumn_) : nullptr;
    const int n = rec ? CellNumber(ToCp1252(rec->text())) : 0;
    if (n > 0) {
      // In rename mode the record is only named in RenameRecord and not read.
      if (DataDirModeRow(DataDirMode).renameRecord) {
        RenameRecord = n;
      } else {
        const TDataDirFileKind& kind = DataDirFileKind(recordKind_);
        kind.read(Settings.*kind.file, n);
        // A read that sets FileErrorState also counts as nothing loaded.
        if (FileErrorState != 0) PickResult = 1;
      }
    } else {
      PickResult = 1;  // no record chosen: nothing was loaded
    }
  }
  if (deleteMode_) {
    // An empty selection in delete mode keeps the dialog open with its controls enabled.
    if (SelectionList.empty()) {
      busy.restore();
      Box("Nothing was selected for deletion", MsgKind::Information);
      EnableControls(true);
      return;
    }
    const TDataDirFileKind& kind = DataDirFileKind(recordKind_);
    DeleteRecords(kind, Settings.*kind.file);
  }
  busy.restore();
  accept();
}

void TDataDirForm::bbnCancelClick() {
  // PickResult 2 marks a cancel. It calls the base reject directly, past this form's override.
  PickResult = 2;
  QDialog::reject();
}

void TDataDirForm::reject() {
  // Escape and a close request are the page's Cancel button, while that button can be pressed;
  // never while OK runs (a busy file keeps the events going while OK waits for it).
  if (okBusy_) return;
  QPushButton* cancel = PageButtons().cancel;
  // Otherwise Escape and the close request are ignored.
  if (cancel->isEnabled() && cancel->isVisible()) bbnCancelClick();
}

void TDataDirForm::DeleteRecords(const TDataDirFileKind& kind, const std::string& file) {
  // The callback restores the cursor of the running OK, when OK is running.
  DeleteStoredRecords(file, kind.stored, SelectionList, [this] {
    if (okBusy_) okBusy_->restore();
  });
}
void TDataDirForm::DeleteTestRecords(const std::string& file) {
  DeleteRecords(DataDirFileKind(1), file);
}
void TDataDirForm::DeleteGunRecords(const std::string& file) {
  DeleteRecords(DataDirFileKind(2), file);
}
void TDataDirForm::DeleteLoadRecords(const std::string& file) {
  DeleteRecords(DataDirFileKind(3), file);
}

TDataDirForm::PageButtonRow TDataDirForm::PageButtons(int kind) const {
  // Kind 0 means the current page; any kind other than 2 or 3 gives the test page's buttons.
  if (kind == 0) kind = recordKind_;
  if (kind == 2) return {bbnGunOK, bbnGunFile, bbnGunCancel};
  if (kind == 3) return {bbnLoadOK, bbnLoadFile, bbnLoadCancel};
  return {bbnTestOK, bbnTestFile, bbnTestCancel};
}

// Unlike ShowTestInfoPage(0), this keeps the current info page and search status.
void TDataDirForm::ShowTestList() {
  EnableControls(false);
  SetPrompt(QStringLiteral("Loading..."));
  ListTests(Settings.TestFile);
  SetPrompt(PromptText);
  EnableControls(true);
}

void TDataDirForm::FileButtonClick(int recordKind) {
  // What a chosen file of each kind is checked for and how its page is listed anew.
  const TDataDirFileKind& kind = DataDirFileKind(recordKind);
  std::string& setting = Settings.*kind.file;
  const QString filter = QStringLiteral("QLN files (*.qln);;all files (*.*)");
  const QString chosen = ChooseFile()(this, QString::fromLatin1(kind.chooseTitle),
                                      QFileInfo(FileNameText(setting)).absolutePath(), filter);
  if (!chosen.isEmpty()) {
    const std::string file = FileNameBytes(chosen);
    // A test file of the old format is offered to the converter first.
    const bool converted = kind.stored != StoredKind::Tests || CheckTestFileConverted(file);
    if (!converted) Box("<<< Test file not converted >>>", MsgKind::Error);
    // The file is refused when its ID differs from this kind's, or when conversion failed.
    if (!converted || ReadFileID(file) != kind.fileId) {
      Box(NotValidFileText(kind, file), MsgKind::Error);
    } else {
      // The setting changes only for an accepted file, and that page is then listed anew.
      setting = file;
      if (kind.stored == StoredKind::Tests)
        ShowTestList();
      else if (kind.stored == StoredKind::Guns)
        ShowGunList();
      else
        ShowLoadList();
    }
  }
  // The title is set again even when the chooser was cancelled or the file refused, showing the
  // unchanged setting.
  setWindowTitle(QString::fromLatin1(kind.fileCaption) + FileNameText(setting));
}
