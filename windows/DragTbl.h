// The drag-table dialog: lists the drag tables (".dct") of the program folder with their
// descriptions, shows a table's details, and on OK checks the chosen table and puts its name on
// the main window's `sbnDragTable` button, which the load's fields take as its drag table. Shown
// modally by the main window's drag-table button.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "DragTblLogic.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TFormDragTbl : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDragTbl(QWidget* parent = nullptr);  // FormCreate

  void bbnOKClick();  // also a double click on a table
  void bbnDetailsClick();

  // The tables listed, row i + 1 of the grid showing table i.
  const std::vector<TDragTableRow>& Tables() const { return rows_; }

 private:
  void FormCreate();
  // The table of the selected grid row; null on the title row or without a selection.
  const TDragTableRow* SelectedTable() const;
  // The lines of the table's file, or the "could not read" box and false.
  bool ReadTable(const TDragTableRow& row, int maxLines, std::vector<std::string>& lines);

  std::vector<TDragTableRow> rows_;
  QLabel* LabelTitle;
  QTableWidget* GridDragTbl;
  QPushButton* bbnOK;
  QPushButton* bbnDetails;
  QPushButton* bbnCancel;
};
