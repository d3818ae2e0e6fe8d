/*
 * Lets the operator choose a drag table from those listed in ProgramFolder and puts its name into
 * the main window's drag table field. The constructor builds a fixed-size dialog, and FormCreate
 * fills rows_ and the grid. Grid row 0 is a title row, and grid row r shows rows_[r - 1]. OK and
 * Details both go through SelectedTable, read the table's file with ReadTable and check it with
 * CheckDragTable. Only OK, once the name check also passes, writes the field and closes the dialog
 * with accept.
 */
#include "DragTbl.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "Cp1252.h"
#include "DragTables.h"
#include "FileNames.h"
#include "FormHelpers.h"
#include "MainFormAccess.h"
#include "PrjConst.h"
#include "UserInterface.h"

namespace {

constexpr int kClientWidth = 408;
constexpr int kClientHeight = 243;
constexpr Rgb kOlive = 0x808000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kButtonFace = 0xF0F0F0;

// Auto-default is off, so moving focus onto a button does not take Enter away from bbnOK, the
// default button.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(x, y, 88, 27);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TFormDragTbl::TFormDragTbl(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormDragTbl"));
  setFont(FormFont(15));
  setFixedSize(kClientWidth, kClientHeight);

  LabelTitle = new QLabel(QStringLiteral("Select a drag table"), this);
  LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
  LabelTitle->setGeometry(0, 0, kClientWidth, 26);
  LabelTitle->setAlignment(Qt::AlignCenter);
  LabelTitle->setFont(FormFont(15, true));
  SetBackground(LabelTitle, kOlive);
  SetTextColor(LabelTitle, kWhite);

  GridDragTbl = new QTableWidget(this);
  GridDragTbl->setObjectName(QStringLiteral("GridDragTbl"));
  GridDragTbl->setGeometry(2, 32, kClientWidth - 4, 164);
  GridDragTbl->setColumnCount(2);
  // The grid holds one blank row until FormCreate lists the tables; if the listing fails it stays
  // that way, and SelectedTable rejects row 0.
  GridDragTbl->setRowCount(1);
  GridDragTbl->horizontalHeader()->hide();
  GridDragTbl->verticalHeader()->hide();
  GridDragTbl->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  GridDragTbl->verticalHeader()->setDefaultSectionSize(22);
  GridDragTbl->setColumnWidth(0, 64);
  GridDragTbl->setColumnWidth(1, 64);
  GridDragTbl->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridDragTbl->setSelectionMode(QAbstractItemView::SingleSelection);
  GridDragTbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridDragTbl->setWordWrap(false);
  GridDragTbl->setTabKeyNavigation(false);

  bbnOK = MakeButton(this, "bbnOK", QStringLiteral("&OK"), 50, 206);
  bbnOK->setDefault(true);
  bbnDetails = MakeButton(this, "bbnDetails", QStringLiteral("&Details"), 160, 206);
  bbnCancel = MakeButton(this, "bbnCancel", QStringLiteral("&Cancel"), 270, 206);

  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });
  connect(bbnDetails, &QPushButton::clicked, this, [this] { bbnDetailsClick(); });
  connect(bbnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Double clicks on the title row are ignored.
  connect(GridDragTbl, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 1) bbnOKClick();
  });

  FormCreate();
  GridDragTbl->setFocus();
}

void TFormDragTbl::FormCreate() {
  setWindowTitle(QStringLiteral("Available Drag Tables"));
  // ProcessMessages lets the wait cursor appear before the listing starts; the cursor is restored
  // below whether or not the listing succeeded.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  UI().ProcessMessages();

  if (ListDragTables(ProgramFolder, rows_)) {
    GridDragTbl->setColumnWidth(0, 85);
    GridDragTbl->setColumnWidth(1, 300);
    // One extra row for the title: with three tables the grid has four rows, and the third table
    // sits in row 3.
    GridDragTbl->setRowCount(static_cast<int>(rows_.size()) + 1);
    // The title row: shown like a fixed row, never selected.
    const char* titles[2] = {"Table", "Description"};
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem(QString::fromLatin1(titles[c]));
      // The title cells are enabled but not selectable, so a click on the title row never becomes
      // the selection.
      item->setFlags(Qt::ItemIsEnabled);
      item->setBackground(ToQColor(kButtonFace));
      GridDragTbl->setItem(0, c, item);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      auto* name = new QTableWidgetItem(FileNameText(rows_[i].Name));
      auto* description = new QTableWidgetItem(FromCp1252(rows_[i].Description));
      GridDragTbl->setItem(r, 0, name);
      GridDragTbl->setItem(r, 1, description);
    }
    // Starting on the first table lets Enter or OK work without a click; an empty list leaves no
    // selection, and OK and Details then do nothing.
    if (!rows_.empty()) GridDragTbl->selectRow(1);
  }

  QApplication::restoreOverrideCursor();
}

// Returns null when nothing is selected or the row lies outside 1..rows_.size(); otherwise grid
// row 2, for example, gives rows_[1]. The pointer points into rows_.
const TDragTableRow* TFormDragTbl::SelectedTable() const {
  const QList<QTableWidgetSelectionRange> ranges = GridDragTbl->selectedRanges();
  if (ranges.isEmpty()) return nullptr;
  const int r = ranges.first().topRow();
  if (r < 1 || r > static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(r - 1)];
}

// On a failed read the error box is shown here, so callers only return.
bool TFormDragTbl::ReadTable(const TDragTableRow& row, int maxLines, std::vector<std::string>& lines) {
  if (ReadTextLines(ProgramFolder + row.FileName, lines, maxLines)) return true;
  UI().ShowMessage(kDragTableUnreadable, MsgKind::Error, MsgButtons::Ok);
  return false;
}

void TFormDragTbl::bbnOKClick() {
  const TDragTableRow* row = SelectedTable();
  if (!row) return;
  std::vector<std::string> lines;
  if (!ReadTable(*row, 16000, lines)) return;
  if (!CheckDragTable(lines)) {
    UI().ShowMessage(InvalidDragTableText(row->Name, FileErrorText), MsgKind::Error, MsgButtons::Ok);
    return;
  }
  // An empty refusal lets the choice through; any other text is the message shown, and the dialog
  // stays open.
  const std::string refusal =
      DragTableNameRefusal(ProgramFolder, *row, ToCp1252(FileNameText(row->FileName)));
  if (!refusal.empty()) {
    UI().ShowMessage(refusal, MsgKind::Error, MsgButtons::Ok);
    return;
  }
  SetMainFormFieldText(MainFormField::DragTable, FromCp1252(row->Name));
  accept();
}

void TFormDragTbl::bbnDetailsClick() {
  const TDragTableRow* row = SelectedTable();
  if (!row) return;
  std::vector<std::string> lines;
  if (!ReadTable(*row, kDragTableMaxLines, lines)) return;
  if (!CheckDragTable(lines)) {
    UI().ShowMessage(InvalidDragTableText(row->Name, FileErrorText), MsgKind::Error, MsgButtons::Ok);
    return;
  }
  UI().ShowMessage(DragTableDetailsText(row->Name, lines), MsgKind::Information, MsgButtons::Ok);
}
