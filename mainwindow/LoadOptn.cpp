/*
 * Edits the two optional load labels kept in Settings. The constructor lays out fixed-pixel
 * widgets and then calls FormCreate, which fills the two edits from the settings after converting
 * them from CP1252. OK writes both edits back, trimmed and in CP1252, and accepts the dialog.
 * Cancel rejects it and leaves Settings as they were.
 */
#include "LoadOptn.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Cp1252.h"
#include "Helpers.h"
#include "PrjConst.h"

namespace {

// Pixel sizes, not point sizes, keep the text matched to the hard-coded pixel geometry.
QFont PixelFont(int px, bool bold) {
  QFont f("Liberation Sans");
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& r, bool bold,
                  Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(r);
  l->setAlignment(align);
  // Labels that are not bold keep the dialog's 15-pixel font set in the constructor.
  if (bold) l->setFont(PixelFont(15, true));
  return l;
}

}  // namespace

TFormLoadOptions::TFormLoadOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("FormLoadOptions");
  setWindowTitle("Optional Labels");
  // The customize hint with only the title hint keeps the title bar but drops the default window
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(PixelFont(15, false));

  auto* title = MakeLabel(this, "Label1", "Enter Labels For Optional Load Parameters",
                          QRect(0, 0, kClientWidth, 26), false, Qt::AlignCenter);
  title->setFont(PixelFont(17, true));
  // Without automatic background filling, the green Window colour of the palette would not be
  // painted behind the heading.
  title->setAutoFillBackground(true);
  QPalette pal = title->palette();
  pal.setColor(QPalette::Window, QColor(0x00, 0x80, 0x00));
  pal.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(pal);

  auto* text =
      MakeLabel(this, "Label2",
                "These labels become the default that will be saved as part of new tests, but existing "
                "tests retain their original labels.  Thus, new labels will only be seen with new tests.  "
                "These labels appear just above the Load Note.",
                QRect(8, 30, kClientWidth - 16, 80), false, Qt::AlignLeft | Qt::AlignTop);
  text->setWordWrap(true);

  MakeLabel(this, "Label3", "Optional Load Label 1:", QRect(4, 118, 170, 22), true,
            Qt::AlignRight | Qt::AlignVCenter);
  MakeLabel(this, "Label4", "Optional Load Label 2:", QRect(4, 146, 170, 22), true,
            Qt::AlignRight | Qt::AlignVCenter);
  QFont editFont = PixelFont(13, true);
  label12_ = new QLineEdit(this);
  label12_->setObjectName("EditLoadLabel12");
  label12_->setGeometry(180, 118, 150, 22);
  label13_ = new QLineEdit(this);
  label13_->setObjectName("EditLoadLabel13");
  label13_->setGeometry(180, 146, 150, 22);
  for (QLineEdit* e : {label12_, label13_}) {
    // Each label is limited to kLabelLength (13) characters as it is typed.
    e->setMaxLength(kLabelLength);
    e->setFont(editFont);
  }
  MakeLabel(this, "Label5", ":", QRect(333, 118, 10, 22), true, Qt::AlignLeft | Qt::AlignVCenter);
  MakeLabel(this, "Label6", ":", QRect(333, 146, 10, 22), true, Qt::AlignLeft | Qt::AlignVCenter);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("bbnOK");
  ok->setDefault(true);
  ok->setGeometry(8, kClientHeight - 33, 90, 25);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("bbnCancel");
  cancel->setGeometry(kClientWidth - 98, kClientHeight - 33, 90, 25);
  connect(ok, &QPushButton::clicked, this, &TFormLoadOptions::bbnOKClick);
  connect(cancel, &QPushButton::clicked, this, &TFormLoadOptions::bbnCancelClick);

  // This call must come after both edits exist, since FormCreate writes into them.
  FormCreate();
  label12_->setFocus();
}

void TFormLoadOptions::FormCreate() {
  label12_->setText(FromCp1252(Settings.LoadLabel12));
  label13_->setText(FromCp1252(Settings.LoadLabel13));
}

void TFormLoadOptions::bbnOKClick() {
  // The text is converted to CP1252 before it is trimmed, and the trimmed result replaces the
  // setting.
  Settings.LoadLabel12 = TrimText(ToCp1252(label12_->text()));
  Settings.LoadLabel13 = TrimText(ToCp1252(label13_->text()));
  accept();
}

void TFormLoadOptions::bbnCancelClick() {
  reject();
}
