/*
 * Builds the fixed-size wizard dialog as a stack of three pages (report option, export option,
 * folder picker), then reads the mode from the command line and the stored settings and shows that
 * mode's option page. The option page's check box enables either Close, which writes the switch
 * off, or Next, which opens the folder page on the stored folder. On the folder page a tree over
 * the file system sets selectedFolder_ and the read-only edit. OK checks that folder, writes the
 * mode's two keys and closes. The flags guard_ and selectingInTree_ stop programmatic edit and
 * tree changes from counting as user picks, and keepSelectionInView_ re-centres the selection
 * while the model loads rows in the background.
 */
#include "Main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <utility>

#include "FileNames.h"
#include "Helpers.h"
#include "UserInterface.h"

namespace PathmereMain {

namespace {

// All geometry derives from the fixed client size. For example, kInnerWidth is 421 - 2*16 = 389,
// and kButtonTop is 376 - 16 - 28 = 332, which puts the buttons one margin above the bottom edge.
constexpr int kClientWidth = 421;
constexpr int kClientHeight = 376;
constexpr int kMargin = 16;
constexpr int kInnerWidth = kClientWidth - 2 * kMargin;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kButtonTop = kClientHeight - kMargin - kButtonHeight;

// These indices match the order in which the constructor adds the pages. FormCreate and
// bbnBackClick use mode_ - 1 as the page, so report (1) maps to 0 and export (2) maps to 1.
// Reordering the pages would break that mapping.
constexpr int kReportPage = 0;
constexpr int kExportPage = 1;
constexpr int kFolderPage = 2;

// The label wraps its words and is aligned top-left, so multi-line text fills its fixed rectangle
// downward from the top instead of being centred.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The title is a 24-pixel-high row across the inner width at the given top, in bold 12 point.
QLabel* MakeTitle(QWidget* parent, const char* name, const QString& text, int top) {
  QLabel* label = MakeLabel(parent, name, text, QRect(kMargin, top, kInnerWidth, 24));
  QFont font = label->font();
  font.setPointSize(12);
  font.setBold(true);
  label->setFont(font);
  return label;
}

// A right button sits flush with the right margin at x = 421 - 16 - 90 = 315; a left button sits
// at x = 16. Both share kButtonTop.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, bool right) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(right ? kClientWidth - kMargin - kButtonWidth : kMargin, kButtonTop, kButtonWidth,
                      kButtonHeight);
  return button;
}

}  // namespace

// The window flags give a title bar, system menu and close button but no minimise or maximise, and
// keep the dialog on top. All pages are built before FormCreate, because FormCreate switches pages
// and sets the check boxes.
TForm1::TForm1(std::vector<std::string> arguments, std::string programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      arguments_(std::move(arguments)),
      programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("Form1"));
  setFixedSize(kClientWidth, kClientHeight);
  // Centres the dialog on its screen's available area; when there is no screen, the dialog keeps
  // its default position.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  Notebook1 = new QStackedWidget(this);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  // The stack covers the whole client area, so each page places its widgets in client coordinates.
  Notebook1->setGeometry(0, 0, kClientWidth, kClientHeight);
  // The order of these three calls fixes the page indices kReportPage, kExportPage and
  // kFolderPage.
  BuildOptionPage(kReportPage);
  BuildOptionPage(kExportPage);
  BuildFolderPage();

  FormCreate();
}

// Builds the report page or the export page from one layout. Any page value other than kReportPage
// yields the export page. The new widgets are stored in the matching members and wired to that
// page's slots.
void TForm1::BuildOptionPage(int page) {
  auto* w = new QWidget(Notebook1);
  const bool report = page == kReportPage;
  w->setObjectName(report ? QStringLiteral("PageReport") : QStringLiteral("PageExport"));
  QLabel* title = MakeTitle(
      w, report ? "Label1" : "Label3",
      report ? QStringLiteral("Automatic Report Option") : QStringLiteral("Automatic Export Option"),
      kMargin);
  QLabel* about = MakeLabel(
      w, report ? "Label2" : "Label4",
      report
          ? QStringLiteral("This option automatically generates a standard report file in PDF format when a "
                           "test group is "
                           "completed.")
          : QStringLiteral(
                "This option automatically exports test data to an Excel formated file when a test group is "
                "completed."),
      QRect(kMargin, 60, kInnerWidth, 48));
  auto* box =
      new QCheckBox(report ? QStringLiteral("Auto Report Option") : QStringLiteral("Auto Export Option"), w);
  box->setObjectName(report ? QStringLiteral("CheckBoxReport") : QStringLiteral("CheckBoxExport"));
  box->setGeometry(kMargin, 124, kInnerWidth, 22);
  box->resize(box->sizeHint().width(), 22);  // only its box and caption take clicks
  // Starts empty; CheckBoxReportClick or CheckBoxExportClick fills it with the hint that matches
  // the box state.
  QLabel* next = MakeLabel(w, report ? "lblReportNext" : "lblExportNext", QString(),
                           QRect(kMargin, 168, kInnerWidth, 64));
  QPushButton* off = MakeButton(w, report ? "bbnReportOff" : "bbnExportOff", QStringLiteral("&Close"), false);
  QPushButton* onward =
      MakeButton(w, report ? "bbnReportNext" : "bbnExportNext", QStringLiteral("Next"), true);
  Notebook1->addWidget(w);

  if (report) {
    Label1 = title;
    Label2 = about;
    CheckBoxReport = box;
    lblReportNext = next;
    bbnReportOff = off;
    bbnReportNext = onward;
    // Connected to toggled, which fires on every change, including setChecked calls; FormCreate
    // covers the unchanged case itself.
    connect(box, &QCheckBox::toggled, this, &TForm1::CheckBoxReportClick);
    connect(off, &QPushButton::clicked, this, &TForm1::bbnReportOffClick);
    connect(onward, &QPushButton::clicked, this, &TForm1::bbnReportNextClick);
  } else {
    Label3 = title;
    Label4 = about;
    CheckBoxExport = box;
    lblExportNext = next;
    bbnExportOff = off;
    bbnExportNext = onward;
    connect(box, &QCheckBox::toggled, this, &TForm1::CheckBoxExportClick);
    connect(off, &QPushButton::clicked, this, &TForm1::bbnExportOffClick);
    connect(onward, &QPushButton::clicked, this, &TForm1::bbnExportNextClick);
  }
}

void TForm1::BuildFolderPage() {
  auto* w = new QWidget(Notebook1);
  w->setObjectName(QStringLiteral("PageFolder"));
  lblPathmere = MakeTitle(w, "lblPathmere", QString(), 12);

  Edit1 = new QLineEdit(w);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  // The folder is picked in the tree; the edit only shows it, and looks so: the window's colour
  // instead of white, and no focus (no focus frame, no caret, nothing to type into).
  Edit1->setFocusPolicy(Qt::NoFocus);
  {
    QPalette look = Edit1->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    Edit1->setPalette(look);
  }
  Edit1->setGeometry(kMargin, 44, kInnerWidth, 22);
  connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);

  // The file system's folders from its root, hidden ones included.
  folderModel_ = new QFileSystemModel(this);
  folderModel_->setObjectName(QStringLiteral("FolderModel"));
  // Directories only, with the . and .. entries left out; QDir::Drives also lists drive roots on
  // systems that have them.
  folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  folderModel_->setReadOnly(true);
  folderModel_->setRootPath(QDir::rootPath());

  StShellTreeView1 = new QTreeView(w);
  StShellTreeView1->setObjectName(QStringLiteral("StShellTreeView1"));
  StShellTreeView1->setGeometry(kMargin, 74, kInnerWidth, kButtonTop - 10 - 74);
  StShellTreeView1->setModel(folderModel_);
  // Keeps only column 0, the name, and hides the size, type and date columns the model also
  // provides.
  for (int column = 1; column < folderModel_->columnCount(); ++column) StShellTreeView1->hideColumn(column);
  StShellTreeView1->setHeaderHidden(true);
  StShellTreeView1->setRootIsDecorated(false);
  // Double-click does not expand a folder, because it is connected below to act as OK.
  StShellTreeView1->setExpandsOnDoubleClick(false);
  StShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Opens the root so its folders are listed from the start.
  StShellTreeView1->expand(folderModel_->index(QDir::rootPath()));
  // currentChanged fires for both mouse and keyboard moves. While selectingInTree_ is set, the
  // change comes from the program (SelectFolderInTree or the page switch) and is not taken as a
  // pick.
  connect(StShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!selectingInTree_ && current.isValid())
              StShellTreeView1FolderSelected(folderModel_->filePath(current));
          });
  // Any scroll bar action by the user stops the automatic re-centring, so the tree does not jump
  // back while the user is scrolling.
  connect(StShellTreeView1->verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this] { keepSelectionInView_ = false; });
  // These three signals mark the points where rows can appear or change position: a directory has
  // finished loading, rows were inserted, or sorting changed the layout.
  connect(folderModel_, &QFileSystemModel::directoryLoaded, this, &TForm1::FolderRowsMoved);
  connect(folderModel_, &QAbstractItemModel::rowsInserted, this, &TForm1::FolderRowsMoved);
  connect(folderModel_, &QAbstractItemModel::layoutChanged, this, &TForm1::FolderRowsMoved);
  connect(StShellTreeView1, &QTreeView::doubleClicked, this, [this] { StShellTreeView1DblClick(); });

  bbnBack = MakeButton(w, "bbnBack", QStringLiteral("&Back"), false);
  bbnOK = MakeButton(w, "bbnOK", QStringLiteral("&OK"), true);
  // Enter presses OK on this page.
  bbnOK->setDefault(true);
  connect(bbnBack, &QPushButton::clicked, this, &TForm1::bbnBackClick);
  connect(bbnOK, &QPushButton::clicked, this, &TForm1::bbnOKClick);
  Notebook1->addWidget(w);
}

void TForm1::FormCreate() {
  activated_ = false;
  guard_ = false;
  // Only the first argument is looked at. With no valid mode, the title stays unset and no page is
  // chosen.
  mode_ = WizardModeFromArguments(arguments_);
  if (mode_ == kModeReport) setWindowTitle(QStringLiteral("Auto Generate Report Option"));
  if (mode_ == kModeExport) setWindowTitle(QStringLiteral("Auto Export Test Option"));
  if (mode_ != kModeNone) Notebook1->setCurrentIndex(mode_ - 1);

  // endRequested_ tells main to return 1 without showing the window, after the message has been
  // shown.
  if (mode_ == kModeNone) {
    UI().ShowMessage(kNoModeText, MsgKind::Error, MsgButtons::Cancel);
    endRequested_ = true;
    return;
  }
  settingsPath_ = WizardSettingsPath(programFolder_);
  // A missing settings file ends the program the same way.
  if (!ReadWizardSettings(settingsPath_, programFolder_, settings_)) {
    UI().ShowMessage(kNoSettingsText, MsgKind::Error, MsgButtons::Cancel);
    endRequested_ = true;
    return;
  }
  if (mode_ == kModeReport) {
    CheckBoxReport->setChecked(settings_.reportSwitch);
    // Called explicitly because the box starts unchecked, so setChecked(false) emits no toggled
    // signal and the hint label would stay empty.
    CheckBoxReportClick();
  } else {
    CheckBoxExport->setChecked(settings_.exportSwitch);
    CheckBoxExportClick();
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  activated_ = true;
}

// The close() in WriteAndClose also arrives here, after the write has succeeded.
void TForm1::closeEvent(QCloseEvent* event) {
  // Closed by its title bar: the program ends and nothing is written.
  event->accept();
}

void TForm1::reject() {
  // click() emits clicked and so runs bbnBackClick. On the option pages Escape does nothing,
  // because QDialog::reject is not called.
  if (Notebook1->currentIndex() == kFolderPage && bbnBack->isEnabled()) bbnBack->click();
}

// Exactly one of Next and Close is enabled. When checked, only Next is available, which leads to a
// folder and writes the switch on. When unchecked, only Close is available, which writes it off.
// So the switch is never written on without a folder.
void TForm1::CheckBoxReportClick() {
  if (CheckBoxReport->isChecked()) {
    lblReportNext->setText(
        QStringLiteral("Click the Next button below to select the folder where report files will be saved, "
                       "or click the Auto "
                       "Report Option box to disable this option."));
    bbnReportNext->setEnabled(true);
    bbnReportOff->setEnabled(false);
  } else {
    lblReportNext->setText(
        QStringLiteral("Click the Close button below to disable this option, or click the Auto Report Option "
                       "box to enable it."));
    bbnReportOff->setEnabled(true);
    bbnReportNext->setEnabled(false);
  }
}

void TForm1::CheckBoxExportClick() {
  if (CheckBoxExport->isChecked()) {
    lblExportNext->setText(
        QStringLiteral("Click the Next button below to select the folder where exported data files will be "
                       "saved, or click the "
                       "Auto Export Option box to disable this option."));
    bbnExportNext->setEnabled(true);
    bbnExportOff->setEnabled(false);
  } else {
    lblExportNext->setText(
        QStringLiteral("Click the Close button below to disable this option, or click the Auto Export Option "
                       "box to enable it."));
    bbnExportOff->setEnabled(true);
    bbnExportNext->setEnabled(false);
  }
}

// Opens the folder page on the folder stored in settings_, not on any folder picked in an earlier
// visit to the page.
void TForm1::bbnReportNextClick() {
  OpenFolderPage(settings_.reportFolder, "Select a folder for report files");
}

void TForm1::bbnExportNextClick() {
  OpenFolderPage(settings_.exportFolder, "Select a folder for exported data files");
}

void TForm1::OpenFolderPage(const std::string& storedFolder, const char* title) {
  // guard_ stays false while the edit is cleared and refilled, so Edit1Change does not send that
  // text back into the tree. It is set true again at the end.
  guard_ = false;
  Edit1->clear();
  // A stored folder that is gone leaves nothing selected, and OK waits for a pick.
  const std::string folder = FolderPageStart(storedFolder);
  // Without a tree pick, OK accepts this start folder. When the stored folder is gone it is empty,
  // and OK refuses.
  selectedFolder_ = folder;
  lblPathmere->setText(QString::fromLatin1(title));
  // The folder field takes no focus, so the page's focus goes to the tree, which makes its first
  // row current when it has none: that is no pick of the user's.
  selectingInTree_ = true;
  Notebook1->setCurrentIndex(kFolderPage);
  // Cleared again right after the switch, so later user moves count as picks.
  selectingInTree_ = false;
  if (!folder.empty()) {
    SelectFolderInTree(folder);
    Edit1->setText(FileNameText(folder));
  } else {
    // Stops re-centring on a stale current row and leaves nothing visibly picked.
    keepSelectionInView_ = false;
    StShellTreeView1->selectionModel()->clear();
  }
  guard_ = true;
}

// cleanPath drops the trailing separator the model would not match; for example, "/data/out/"
// becomes "/data/out". When the model has no row for the path, the tree and keepSelectionInView_
// stay as they were.
void TForm1::SelectFolderInTree(const std::string& folder) {
  const QModelIndex index = folderModel_->index(QDir::cleanPath(FileNameText(folder)));
  if (!index.isValid()) return;
  selectingInTree_ = true;
  StShellTreeView1->setCurrentIndex(index);
  StShellTreeView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
  selectingInTree_ = false;
  // The model lists folders in the background and sorts them afterwards, which moves the rows:
  // the selection is kept in view until the user picks a folder himself.
  keepSelectionInView_ = true;
}

void TForm1::FolderRowsMoved() {
  // Returns early if a re-centre is already queued, so a burst of model signals yields a single
  // scroll.
  if (!keepSelectionInView_ || scrollQueued_) return;
  scrollQueued_ = true;
  // The zero-delay timer runs after the current model update has finished, when the rows are in
  // their final order. keepSelectionInView_ is checked again because the user may have picked or
  // scrolled in the meantime.
  QTimer::singleShot(0, this, [this] {
    scrollQueued_ = false;
    if (keepSelectionInView_)
      StShellTreeView1->scrollTo(StShellTreeView1->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

// A user pick ends the re-centring. guard_ is false around setText, so Edit1Change does not select
// the same folder again. The cursor is moved to the end so that a long path shows its last part.
// The path is stored without a trailing separator; FolderToAccept adds one.
void TForm1::StShellTreeView1FolderSelected(const QString& path) {
  keepSelectionInView_ = false;
  guard_ = false;
  selectedFolder_ = FileNameBytes(path);
  Edit1->setText(path);
  Edit1->setCursorPosition(static_cast<int>(Edit1->text().size()));
  guard_ = true;
}

void TForm1::StShellTreeView1DblClick() {
  // The double-click's currentChanged has already set selectedFolder_, so OK takes the clicked
  // folder.
  bbnOKClick();
}

void TForm1::Edit1Change() {
  if (!guard_) return;
  // FolderFromEdit ignores texts of two characters or fewer and texts that name no existing
  // folder, so for example "/d" leaves the tree as it is.
  const std::string folder = FolderFromEdit(FileNameBytes(Edit1->text()));
  if (!folder.empty()) SelectFolderInTree(folder);
}

void TForm1::bbnOKClick() {
  // FolderToAccept trims the text, appends "/" and checks that the folder exists. On an empty
  // result the error is shown and the page stays open.
  const std::string folder = FolderToAccept(selectedFolder_);
  if (folder.empty()) {
    UI().ShowMessage(kNoFolderText, MsgKind::Error, MsgButtons::Cancel);
    return;
  }
  // settings_ is updated before the write, so the in-memory settings already hold the new folder
  // even if the write fails.
  if (mode_ == kModeReport) {
    settings_.reportFolder = folder;
    settings_.reportSwitch = true;
  } else {
    settings_.exportFolder = folder;
    settings_.exportSwitch = true;
  }
  WriteAndClose(true, folder);
}

// Turning the option off also resets its folder to the program folder, in memory and in the file.
void TForm1::bbnReportOffClick() {
  settings_.reportSwitch = false;
  settings_.reportFolder = programFolder_;
  WriteAndClose(false, programFolder_);
}

void TForm1::bbnExportOffClick() {
  settings_.exportSwitch = false;
  settings_.exportFolder = programFolder_;
  WriteAndClose(false, programFolder_);
}

void TForm1::bbnBackClick() {
  // Returns to the mode's option page. Neither the pick nor the settings change; Next starts again
  // from the stored folder.
  Notebook1->setCurrentIndex(mode_ - 1);
}

void TForm1::WriteAndClose(bool on, const std::string& folder) {
  // Only a successful write closes the window. After FileMissing or Failed the message is shown
  // and the window stays open, so the user can try again or close it by the title bar.
  switch (WriteModeKeys(settingsPath_, mode_, on, folder)) {
    case WriteOutcome::Written:
      close();
      return;
    case WriteOutcome::FileMissing:
      UI().ShowMessage(kNoSettingsText, MsgKind::Error, MsgButtons::Cancel);
      return;
    case WriteOutcome::Failed:
      UI().ShowMessage(kWriteFailedText, MsgKind::Error, MsgButtons::Cancel);
      return;
  }
}

}  // namespace PathmereMain
