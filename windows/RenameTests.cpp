/*
 * Runs the Rename Tests dialog, which names the selected test and group, takes a new name and one
 * of four scopes, and renames the stored records through RenameStoredTests. On the first show it
 * fills the current name and group from TestHeader, provided RenameRecord is a live record;
 * choosing a scope rewrites the new-group text from the current group. After a successful rename,
 * the current test and the main window's name field are brought in line, a message confirms it,
 * and a short timer closes the dialog. On failure the error is shown and the dialog stays open.
 */
#include "RenameTests.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Cp1252.h"
#include "Helpers.h"
#include "MainFormAccess.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "RenameTestsLogic.h"
#include "UserInterface.h"

namespace {

// The dialog's one font face at 15 pixels, bold for the labels and the options frame.
QFont FormFont(bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(15);
  f.setBold(bold);
  return f;
}

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int width, bool readOnly,
                const QColor& text) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(x, y, width, 24);
  e->setReadOnly(readOnly);
  QPalette p = e->palette();
  p.setColor(QPalette::Text, text);
  e->setPalette(p);
  if (readOnly) e->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  return e;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int width) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(FormFont(true));
  l->setGeometry(x, y, width, 24);
  return l;
}

const char* const kOptionTexts[] = {
    "Rename only the selected test and group",
    "Rename only the test template for the selected test",
    "Rename all groups for the selected test",
    "Rename all groups and test template for the selected test",
};

}  // namespace

TFormRename::TFormRename(QWidget* parent)
    : BusyDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormRename"));
  setWindowTitle(QStringLiteral("Rename Tests"));
  setFont(FormFont());
  setFixedSize(498, 285);

  const QColor grey(0x80, 0x80, 0x80);
  Label1 = Label(this, "Label1", QStringLiteral("Group"), 441, 4, 50);
  Label2 = Label(this, "Label2", QStringLiteral("Selected Test: "), 8, 28, 115);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3 = Label(this, "Label3", QStringLiteral("New Name: "), 8, 62, 115);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  EditCurrName = Edit(this, "EditCurrName", 126, 28, 310, true, grey);
  EditCurrGroup = Edit(this, "EditCurrGroup", 441, 28, 45, false, grey);
  EditCurrGroup->setFocusPolicy(Qt::ClickFocus);
  EditNewName = Edit(this, "EditNewName", 126, 62, 310, false, Qt::blue);
  EditNewName->setMaxLength(30);
  EditNewGroup = Edit(this, "EditNewGroup", 441, 62, 45, true, grey);

  RadioGroupOptions = new QGroupBox(QStringLiteral(" Rename Options "), this);
  RadioGroupOptions->setObjectName(QStringLiteral("RadioGroupOptions"));
  RadioGroupOptions->setGeometry(8, 100, 482, 136);
  QFont bold = FormFont(true);
  RadioGroupOptions->setFont(bold);
  options_ = new QButtonGroup(this);
  auto* v = new QVBoxLayout(RadioGroupOptions);
  // Button ids 0 to 3 follow kOptionTexts and are cast straight to RenameOption, so the order of
  // the texts must match that enum.
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(kOptionTexts[i]), RadioGroupOptions);
    r->setObjectName(QStringLiteral("RadioGroupOptionsItem%1").arg(i));
    r->setFont(FormFont());
    options_->addButton(r, i);
    v->addWidget(r);
  }
  // Each new dialog starts on the first scope.
  options_->button(0)->setChecked(true);

  bbnRename = new QPushButton(QStringLiteral("Rename"), this);
  bbnRename->setObjectName(QStringLiteral("bbnRename"));
  bbnRename->setGeometry(300, 248, 90, 27);
  bbnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bbnCancel->setObjectName(QStringLiteral("bbnCancel"));
  bbnCancel->setGeometry(398, 248, 90, 27);
  // With auto-default off, Enter in an edit field presses neither button.
  bbnRename->setAutoDefault(false);
  bbnCancel->setAutoDefault(false);

  // Closes the dialog 100 ms after a successful rename, once the confirmation box is done, with
  // accept as the dialog's result.
  TimerClose = new QTimer(this);
  TimerClose->setObjectName(QStringLiteral("TimerClose"));
  TimerClose->setInterval(100);
  TimerClose->setSingleShot(true);

  connect(options_, &QButtonGroup::idClicked, this, [this] { RadioGroupOptionsClick(); });
  connect(bbnRename, &QPushButton::clicked, this, [this] { bbnRenameClick(); });
  connect(bbnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(TimerClose, &QTimer::timeout, this, &QDialog::accept);
  setTabOrder(EditNewName, RadioGroupOptions);
  EditNewName->setFocus();
}

void TFormRename::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EditNewName->setFocus();
  // Focus returns to the new name on every show, but the fields are filled only once; FormActivate
  // runs from the event loop after the show has finished.
  if (Activated) return;
  Activated = true;
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormRename::FormActivate() {
  // The fields show the chosen record only when its header could be read and it is live: a
  // header left from an earlier operation would name other records.
  if (RenameRecord > 0 && IsTestRecordLive(Settings.TestFile, RenameRecord)) {
    CurrentName = TestHeader.TestName.text();
    CurrentGroup = TestHeader.Group;
    EditCurrName->setText(FromCp1252(CurrentName));
    EditCurrGroup->setText(QString::number(CurrentGroup));
    EditNewGroup->setText(QString::number(CurrentGroup));
  }
}

// checkedId is -1 when no button is checked, and that falls back to the first scope.
int TFormRename::Option() const {
  const int id = options_->checkedId();
  return id < 0 ? 0 : id;
}

void TFormRename::RadioGroupOptionsClick() {
  // The new-group field shows the text RenameGroupText gives for the chosen scope and the current
  // group.
  EditNewGroup->setText(FromCp1252(RenameGroupText(static_cast<RenameOption>(Option()), CurrentGroup)));
}

void TFormRename::bbnRenameClick() {
  // A busy test file keeps the events going while the rename waits for it; the dialog stays
  // up until the rename is over.
  Work work(*this);
  // Disabled so a second click cannot start another rename while this one waits; it is enabled
  // again on both outcomes.
  bbnRename->setEnabled(false);
  bbnRename->repaint();
  const RenameOption option = static_cast<RenameOption>(Option());
  // Both names are trimmed and turned into code page 1252 bytes, the form in which the fields were
  // read from the record.
  const std::string oldName = TrimText(ToCp1252(EditCurrName->text()));
  const std::string newName = TrimText(ToCp1252(EditNewName->text()));
  const TRenameOutcome result = RenameStoredTests(Settings.TestFile, oldName, CurrentGroup, newName, option);
  if (!result.renamed) {
    UI().ShowMessage(result.message, MsgKind::Error, MsgButtons::Ok);
  } else {
    // The in-memory test is renamed only after the file rename has succeeded.
    RenameCurrentTest(oldName, newName, option, CurrentGroup);
    QLineEdit* name = MainFormChild<QLineEdit>(MainFormField::TestName);
    QLineEdit* group = MainFormChild<QLineEdit>(MainFormField::TestGroup);
    // The main window's name field changes only when it shows the old name and its group falls
    // within the scope; a missing group field or a non-number there is passed as -1.
    if (name && SameTestName(oldName, ToCp1252(name->text()))) {
      bool ok = false;
      int shown = group ? group->text().trimmed().toInt(&ok) : -1;
      if (!ok) shown = -1;
      if (GroupFitsRenameOption(shown, option, CurrentGroup)) name->setText(FromCp1252(newName));
    }
    UI().ShowMessage("Renaming completed", MsgKind::Information, MsgButtons::Close);
    // If a close was already requested, the timer is not started.
    if (!CloseRequested()) TimerClose->start();
  }
  bbnRename->setEnabled(true);
}
