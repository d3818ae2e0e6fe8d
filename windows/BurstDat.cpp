#include "BurstDat.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "BurstDatLogic.h"
#include "Cp1252.h"
#include "ExitCheck.h"
#include "FormHelpers.h"
#include "PrjConst.h"
#include "ShownValue.h"
#include "UserInterface.h"

TFormBurstDat::TFormBurstDat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormBurstDat"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(FormFont(15));
  setFixedSize(381, 158);
  setWindowTitle(QStringLiteral("Enter Data For Burst Test"));

  auto* heading = MakeLabel(this, "Label1", QStringLiteral("Additional Burst Rate Information"),
                            QRect(0, 8, 381, 20), Qt::AlignCenter);
  heading->setFont(FormFont(15, true));
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  MakeLabel(this, "Label2", QStringLiteral("Maximum expected rate:"), QRect(8, 40, 196, 22), right);
  EditMaxRate = new QLineEdit(this);
  EditMaxRate->setObjectName(QStringLiteral("EditMaxRate"));
  EditMaxRate->setGeometry(212, 40, 80, 22);
  MakeLabel(this, "LabelRate", QStringLiteral("rpm"), QRect(298, 40, 70, 22));
  MakeLabel(this, "Label3", QStringLiteral("Minimum expected velocity:"), QRect(8, 72, 196, 22), right);
  EditMinVel = new QLineEdit(this);
  EditMinVel->setObjectName(QStringLiteral("EditMinVel"));
  EditMinVel->setGeometry(212, 72, 80, 22);
  LabelVel = MakeLabel(this, "LabelVel", FromCp1252(Units.LabelVel), QRect(298, 72, 70, 22));

  auto* PanelBottom = new QWidget(this);
  PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
  PanelBottom->setGeometry(0, 108, 381, 50);
  bbnOK = new QPushButton(QStringLiteral("OK"), PanelBottom);
  bbnOK->setObjectName(QStringLiteral("bbnOK"));
  bbnOK->setGeometry((381 - 88) / 2, 12, 88, 27);
  bbnOK->setDefault(true);
  // A click leaves the focus where it is: OK then runs both checks itself, once.
  bbnOK->setFocusPolicy(Qt::TabFocus);
  connect(bbnOK, &QPushButton::clicked, this, [this] { bbnOKClick(); });

  ShowStoredValue(EditMaxRate, FromCp1252(BurstRateText(Settings.BurstMaxExpRate)), Settings.BurstMaxExpRate);
  ShowStoredValue(EditMinVel, FromCp1252(BurstVelocityText(Settings.BurstMinExpVel, Units.CvrtVel)),
                  Settings.BurstMinExpVel);
  inputError_ = false;
  InstallExitCheck(EditMaxRate, [this] { EditMaxRateExit(); });
  InstallExitCheck(EditMinVel, [this] { EditMinVelExit(); });
  EditMaxRate->setFocus();
}

bool TFormBurstDat::EditMaxRateExit() {
  return TakeCheck(EditMaxRate,
                   CheckBurstRate(ToCp1252(EditMaxRate->text()), Settings.BurstMaxExpRate,
                                  UneditedStoredValue(EditMaxRate)),
                   Settings.BurstMaxExpRate);
}

bool TFormBurstDat::EditMinVelExit() {
  return TakeCheck(EditMinVel,
                   CheckBurstVelocity(ToCp1252(EditMinVel->text()), Settings.BurstMinExpVel, Units.CvrtVel,
                                      Units.InvCvrtVel, Units.LabelVel, UneditedStoredValue(EditMinVel)),
                   Settings.BurstMinExpVel);
}

bool TFormBurstDat::TakeCheck(QLineEdit* edit, const BurstEntryCheck& c, double& setting) {
  if (!c.Ok) {
    SetEditText(edit, FromCp1252(c.Shown));
    inputError_ = true;
    UI().ShowMessage(c.Message, MsgKind::Information, MsgButtons::Ok);
    // The focus goes back to the edit now (and once more after the event, as it may be on its
    // way elsewhere): the other edit loses it in passing, unchecked.
    RefocusLater(edit);
    edit->setFocus();
    return false;
  }
  ShowStoredValue(edit, FromCp1252(c.Shown), c.Value);
  inputError_ = false;
  setting = c.Value;
  return true;
}

void TFormBurstDat::bbnOKClick() {
  // Enter on the default button leaves the focused edit without its exit check: both checks run
  // here, and the first that fails keeps the dialog open. Their own results count, not the shared
  // flag: moving the focus back to a refused edit runs the other edit's exit check, which clears it.
  if (!EditMaxRateExit()) return;
  if (!EditMinVelExit()) return;
  closing_ = true;
  accept();
}

void TFormBurstDat::reject() {}

void TFormBurstDat::closeEvent(QCloseEvent* event) {
  if (closing_)
    event->accept();
  else
    event->ignore();
}
