#include "TestNote.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <algorithm>

#include "Cp1252.h"
#include "PrjConst.h"
#include "RecordTransfer.h"
#include "UserInterface.h"

namespace {

// The memo's lines as a multi-line memo holds them: a final line break adds no empty line.
QStringList MemoLines(const QPlainTextEdit* memo) {
  QStringList lines = memo->toPlainText().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The memo's length with every line break counted as CR LF.
int TypedLength(const QString& text) {
  return static_cast<int>(text.size() + text.count('\n'));
}

}  // namespace

TFormTestNote::TFormTestNote(QWidget* parent) : QDialog(parent) {
  setObjectName("FormTestNote");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  QFont font("Liberation Sans");
  font.setPixelSize(15);
  setFont(font);

  auto* top = new QFrame(this);
  top->setObjectName("PanelTop");
  top->setFrameShape(QFrame::StyledPanel);
  top->setGeometry(0, 0, kClientWidth, 35);
  auto* ok = new QPushButton("&OK", top);
  ok->setObjectName("bbnOK");
  ok->setDefault(true);
  ok->setAutoDefault(false);
  ok->setGeometry(6, 5, 90, 25);
  auto* cancel = new QPushButton("&Cancel", top);
  cancel->setObjectName("bbnCancel");
  cancel->setAutoDefault(false);
  cancel->setGeometry(kClientWidth - 96, 5, 90, 25);
  connect(ok, &QPushButton::clicked, this, &TFormTestNote::bbnOKClick);
  connect(cancel, &QPushButton::clicked, this, &TFormTestNote::bbnCancelClick);

  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("MemoTest");
  memo_->setGeometry(0, 35, kClientWidth, kClientHeight - 35);

  FormCreate();
  connect(memo_, &QPlainTextEdit::textChanged, this, &TFormTestNote::MemoTestChange);
}

void TFormTestNote::FormCreate() {
  setWindowTitle("Test Note of:  " + FromCp1252(CurrentTest.TestName.text()) +
                 "    Group:  " + QString::number(static_cast<int>(CurrentTest.Group)));
  QString note = FromCp1252(CurrentTest.Note.text());
  // As it stands: MemoLines drops the empty line after a final line break, so OK without a
  // change stores the note as it was.
  note.replace("\r\n", "\n");
  memo_->setPlainText(note);
  QTextCursor c = memo_->textCursor();
  c.setPosition(0);
  c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
  memo_->setTextCursor(c);
  memo_->setFocus();
  lastLength_ = TypedLength(memo_->toPlainText());
  noteChanged_ = false;
}

void TFormTestNote::FormActivate() {
  noteChanged_ = false;
}

void TFormTestNote::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
}

void TFormTestNote::MemoTestChange() {
  if (limiting_) return;
  const QString text = memo_->toPlainText();
  // Typing stops at the limit; a longer note read from the record stays as it is.
  const int allowed = std::max(kMaxTyped, lastLength_);
  if (TypedLength(text) > allowed) {
    // Take back what goes beyond the limit, from where it was typed.
    limiting_ = true;
    QTextCursor c = memo_->textCursor();
    int excess = TypedLength(text) - allowed;
    while (excess > 0 && c.position() > 0) {
      c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
      excess -= c.selectedText().endsWith(QChar(0x2029)) ? 2 : 1;
      c.removeSelectedText();
    }
    memo_->setTextCursor(c);
    limiting_ = false;
  }
  lastLength_ = TypedLength(memo_->toPlainText());
  noteChanged_ = true;
}

void TFormTestNote::bbnOKClick() {
  std::vector<std::string> lines;
  for (const QString& line : MemoLines(memo_)) lines.push_back(ToCp1252(line));
  CurrentTest.Note.assign(JoinNoteLines(lines, kNoteCapacity));
  accept();
}

void TFormTestNote::bbnCancelClick() {
  if (noteChanged_ && UI().ShowMessage("Do you want to cancel your changes?", MsgKind::Confirmation,
                                       MsgButtons::YesNo) != MsgResult::Yes)
    return;
  QDialog::reject();
}

void TFormTestNote::reject() {
  bbnCancelClick();
}
