// The window's setup fields for the record transfer: texts of edits, captions of labels and
// buttons, the time-base selector, the two filter lists and the load note, converted between the
// records' Windows-1252 and the widgets' Unicode.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "ButtonCaption.h"
#include "Cp1252.h"
#include "Prj_main.h"
#include "ShownValue.h"
#include "UpDown.h"

class TPrjMainForm::FormFields : public TSetupFields {
 public:
  explicit FormFields(TPrjMainForm& form) : form_(form) {}

  std::string Text(const char* field) override { return ToCp1252(form_.FieldText(field)); }
  void SetText(const char* field, const std::string& text) override {
    form_.SetFieldText(field, FromCp1252(text));
  }
  void ShowNumber(const char* field, const std::string& text, double stored) override {
    QLineEdit* e = form_.Required<QLineEdit>(field);
    ShowStoredValue(e, FromCp1252(text), stored);
    e->setCursorPosition(0);
  }
  std::optional<double> UneditedNumber(const char* field) override {
    return UneditedStoredValue(form_.Required<QLineEdit>(field));
  }
  int TimeBasePosition() override { return form_.Controls.UpDownTimeBase->Position(); }
  void SetTimeBasePosition(int position) override { form_.Controls.UpDownTimeBase->SetPosition(position); }
  std::vector<int> FilterNumbers(int channel) override {
    std::vector<int> numbers;
    QComboBox* box = List(channel);
    for (int i = 0; i < box->count(); ++i) numbers.push_back(box->itemData(i).toInt());
    return numbers;
  }
  int SelectedFilterItem(int channel) override { return List(channel)->currentIndex(); }
  void SelectFilterItem(int channel, int item) override { List(channel)->setCurrentIndex(item); }
  std::vector<std::string> NoteLines() override {
    QStringList lines = Memo()->toPlainText().split('\n');
    // A final line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    std::vector<std::string> out;
    for (const QString& line : lines) out.push_back(ToCp1252(line));
    return out;
  }
  void SetNoteText(const std::string& text) override {
    // The memo holds the text as it stands; NoteLines drops the empty line after a final line
    // break, so a note shown and read back is the same note, trailing empty lines included.
    QString t = FromCp1252(text);
    t.replace("\r\n", "\n");
    QPlainTextEdit* memo = Memo();
    memo->setPlainText(t);
    QTextCursor c = memo->textCursor();
    c.setPosition(0);
    memo->setTextCursor(c);
  }

 private:
  QComboBox* List(int channel) { return form_.Controls.PressFilter(channel); }
  QPlainTextEdit* Memo() { return form_.Controls.MemoLoadNote; }

  TPrjMainForm& form_;
};

TSetupFields& TPrjMainForm::Fields() {
  if (!fields_) fields_ = std::make_unique<FormFields>(*this);
  return *fields_;
}

void TPrjMainForm::ShowTestRecord() {
  ::ShowTestRecord(Fields());
}
void TPrjMainForm::ShowGunRecord() {
  ::ShowGunRecord(Fields());
}
void TPrjMainForm::ShowLoadRecord() {
  ::ShowLoadRecord(Fields());
}
void TPrjMainForm::FieldsToTestRecord() {
  ::FieldsToTestRecord(Fields());
}
void TPrjMainForm::FieldsToGunRecord() {
  ::FieldsToGunRecord(Fields());
}
void TPrjMainForm::FieldsToLoadRecord() {
  ::FieldsToLoadRecord(Fields());
}
void TPrjMainForm::SetDefaultFields() {
  ::SetDefaultFields(Fields());
}
void TPrjMainForm::CheckTestFields() {
  ::CheckTestFields(Fields());
}
void TPrjMainForm::CheckGunFields() {
  ::CheckGunFields(Fields());
}
void TPrjMainForm::CheckLoadFields() {
  ::CheckLoadFields(Fields());
}
