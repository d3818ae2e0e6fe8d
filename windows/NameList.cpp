/*
 * Implements the modal name picker. On its first show, FormActivate titles the form from
 * NameListKind, and ListNames fills the list from ListStoredNames over Settings.TestFile,
 * converting each name from CP1252. OK or a double click stores the selected name with PickResult
 * 0, or sets PickResult 1 when nothing is selected, and accepts. Cancel, Escape and every other
 * reject set PickResult 2. NameListKind, PickedName, PickResult and FileErrorState are shared
 * variables, not members of the form, and the caller reads them after exec.
 */
#include "NameList.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "BusyCursor.h"
#include "Cp1252.h"
#include "NameListLogic.h"
#include "PrjConst.h"

namespace {
// A Liberation Sans font of the given pixel height. Unlike the shared FormFont, it keeps the
// default smoothing and hinting.
QFont FormFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}
}  // namespace

TFormNameList::TFormNameList(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormNameList"));
  setFont(FormFont(15));
  setFixedSize(200, 373);

  PanelTop = new QWidget(this);
  PanelTop->setObjectName(QStringLiteral("PanelTop"));
  PanelTop->setGeometry(0, 0, 200, 41);
  bbnOK = new QPushButton(QStringLiteral("&OK"), PanelTop);
  bbnOK->setObjectName(QStringLiteral("bbnOK"));
  bbnOK->setGeometry(8, 8, 90, 25);
  bbnOK->setDefault(true);
  bbnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelTop);
  bbnCancel->setObjectName(QStringLiteral("bbnCancel"));
  bbnCancel->setGeometry(102, 8, 90, 25);

  Label1 = new QLabel(QStringLiteral("Select a Name"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(0, 41, 200, 22);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFont(FormFont(17, true));
  Label1->setAutoFillBackground(true);
  QPalette p = Label1->palette();
  p.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
  p.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(p);

  ListBoxNames = new QListWidget(this);
  ListBoxNames->setObjectName(QStringLiteral("ListBoxNames"));
  // The list fills the form from below the title label (y 63) to its bottom edge (373).
  ListBoxNames->setGeometry(0, 63, 200, 373 - 63);
  ListBoxNames->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBoxNames->setUniformItemSizes(true);
  // Together with uniform item sizes, every row is 17 pixels high.
  ListBoxNames->setStyleSheet(QStringLiteral("QListWidget::item { height: 17px; }"));

  connect(bbnOK, &QPushButton::clicked, this, &TFormNameList::bbnOKClick);
  connect(bbnCancel, &QPushButton::clicked, this, &TFormNameList::bbnCancelClick);
  connect(ListBoxNames, &QListWidget::itemDoubleClicked, this, &TFormNameList::bbnOKClick);
}

void TFormNameList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (activated_) return;
  activated_ = true;
  // The fill is queued once, so it runs after the form is on screen.
  QTimer::singleShot(0, this, &TFormNameList::FormActivate);
}

void TFormNameList::FormActivate() {
  // The error state is cleared before any listing.
  FileErrorState = 0;
  ListBoxNames->clear();
  switch (NameListKind) {
    case kTestNames:
      setWindowTitle(QStringLiteral("Test Names"));
      break;
    case kGunNames:
      setWindowTitle(QStringLiteral("Gun Names"));
      break;
    case kLoadNames:
      setWindowTitle(QStringLiteral("Load Names"));
      break;
    // An unknown kind leaves the list empty and the title unchanged, and reads no file.
    default:
      return;
  }
  ListNames();
}

void TFormNameList::ListNames() {
  // The busy cursor lasts until the list is filled.
  BusyCursor busy;
  ListBoxNames->clear();
  for (const std::string& name : ListStoredNames(Settings.TestFile, NameListKind))
    ListBoxNames->addItem(FromCp1252(name));
}

void TFormNameList::bbnOKClick() {
  QListWidgetItem* item = ListBoxNames->currentItem();
  // A current item can exist without being selected, so both are required before a name is taken.
  if (item && item->isSelected()) {
    PickedName = ToCp1252(item->text());
    PickResult = 0;
  } else {
    PickResult = 1;
  }
  accept();
}

void TFormNameList::bbnCancelClick() {
  PickResult = 2;
  QDialog::reject();
}

// Escape and window closes reach here, so they also set PickResult 2. bbnCancelClick calls
// QDialog::reject directly, which avoids coming back into this override.
void TFormNameList::reject() {
  bbnCancelClick();
}
