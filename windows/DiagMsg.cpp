/*
 * Builds the shot diagnosis dialog. The constructor picks the shot, fills text_ with the
 * explanation of its errors and shows that text in a read-only memo. The first show then appends
 * the raw data block to text_ and to the memo. The hidden Raw Data button's enabled state marks
 * whether that block is still to come, so the constructor has to enable the button before the
 * dialog is shown.
 */
#include "DiagMsg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DiagMsgLogic.h"
#include "FormHelpers.h"
#include "PrjConst.h"
#include "ShotDiagnosis.h"

TFormDiagMsg::TFormDiagMsg(QWidget* parent, int shot) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDiagMsg"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(FormFont(15));
  setFixedSize(407, 248);
  setWindowTitle(QStringLiteral("Diagnostic Message"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* PanelTop = new QWidget(this);
  PanelTop->setObjectName(QStringLiteral("PanelTop"));
  PanelTop->setFixedHeight(35);
  layout->addWidget(PanelTop);
  bbnClose = new QPushButton(QStringLiteral("&Close"), PanelTop);
  bbnClose->setObjectName(QStringLiteral("bbnClose"));
  bbnClose->setDefault(true);
  bbnClose->setGeometry(407 - 8 - 88, 5, 88, 25);
  bbnRawData = new QPushButton(QStringLiteral("&Raw Data"), PanelTop);
  bbnRawData->setObjectName(QStringLiteral("bbnRawData"));
  bbnRawData->setGeometry(8, 5, 88, 25);
  bbnRawData->setVisible(false);
  connect(bbnClose, &QPushButton::clicked, this, [this] { bbnCloseClick(); });
  connect(bbnRawData, &QPushButton::clicked, this, [this] { bbnRawDataClick(); });

  NotebookMain = new QStackedWidget(this);
  NotebookMain->setObjectName(QStringLiteral("NotebookMain"));
  layout->addWidget(NotebookMain);
  auto* page = new QWidget(NotebookMain);
  page->setObjectName(QStringLiteral("Default"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  MemoMain = new QPlainTextEdit(page);
  MemoMain->setObjectName(QStringLiteral("MemoMain"));
  MemoMain->setReadOnly(true);
  MemoMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pageLayout->addWidget(MemoMain);
  NotebookMain->addWidget(page);

  // A shot of 0 or below means the main window's selected grid row supplies the shot.
  shot_ = shot >= 1 ? shot : SelectedGridShot();
  ExplainShotErrors(shot_, text_);
  MemoMain->setPlainText(WidgetText(text_));
  bbnRawData->setEnabled(true);
}

void TFormDiagMsg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  bbnRawDataClick();  // every activation; the block goes in once
}

void TFormDiagMsg::bbnCloseClick() {
  accept();
}

void TFormDiagMsg::bbnRawDataClick() {
  // A disabled button means the block is already in text_, so a later show or click returns here
  // instead of appending it a second time.
  if (!bbnRawData->isEnabled()) return;
  bbnRawData->setEnabled(false);
  // The raw data block is built from CurrentTest for shot_ with MeasurementFlags and merged into
  // the existing explanation, so text_ then holds both.
  text_ = DiagnosisWithRawData(text_, RawDataBlock(CurrentTest, shot_, MeasurementFlags));
  MemoMain->setPlainText(WidgetText(text_));
}
