// The note of the open test (CurrentTest.Note, at most 255 characters with a CR LF after every
// line): edited in a memo, kept on OK, and on Cancel after a change only when the operator
// confirms.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TFormTestNote : public QDialog {
  Q_OBJECT
 public:
  explicit TFormTestNote(QWidget* parent = nullptr);

  static constexpr int kClientWidth = 500;
  static constexpr int kClientHeight = 175;
  static constexpr int kMaxTyped = 250;  // characters the memo takes, a line break counting two
  static constexpr std::size_t kNoteCapacity = 255;

  bool NoteChanged() const { return noteChanged_; }
  void bbnOKClick();
  void bbnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape is the Cancel button.
  void reject() override;

 private:
  void FormCreate();
  void FormActivate();
  void MemoTestChange();

  QPlainTextEdit* memo_ = nullptr;
  bool noteChanged_ = false;
  bool activated_ = false;
  bool limiting_ = false;
  int lastLength_ = 0;
};
