// The shot diagnosis window: why the selected shot was flagged, and its raw times. The main
// window opens it modally on a double click of a grid row and frees it after it closes.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class TFormDiagMsg : public QDialog {
  Q_OBJECT
 public:
  // The shot of the main window's selected row, or `shot` when it is 1 or more.
  explicit TFormDiagMsg(QWidget* parent = nullptr, int shot = 0);
  int Shot() const { return shot_; }
  // The memo's text as the record texts are written (CR LF, Windows-1252).
  const std::string& Text() const { return text_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void bbnCloseClick();
  void bbnRawDataClick();

  int shot_ = 0;
  std::string text_;  // the memo's text, Windows-1252
  QPushButton* bbnClose;
  QPushButton* bbnRawData;
  QStackedWidget* NotebookMain;
  QPlainTextEdit* MemoMain;
};
