/*
 * Builds the About dialog entirely in code. It is a fixed-size window holding a stacked widget
 * whose single page shows a painted gradient background, a painted logo, five centred labels and
 * an OK button. The constructor creates Label1 and Label2 empty, and FormCreate, called last,
 * fills them by object name, so those names must stay in step. On the first show only, showEvent
 * schedules an automatic accept when autoCloseMs_ is zero or more.
 */
#include "About.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "Canvas.h"
#include "Cp1252.h"
#include "PrjConst.h"

namespace {

QImage BackgroundPicture() {
  QImage image(TFormAbout::kClientWidth, TFormAbout::kClientHeight, QImage::Format_RGB32);
  QPainter p(&image);
  // A vertical gradient from the top edge to the bottom edge, lighter at the top.
  QLinearGradient g(0, 0, 0, image.height());
  g.setColorAt(0, QColor(0xE8, 0xEE, 0xF4));
  g.setColorAt(1, QColor(0xB4, 0xC4, 0xD6));
  p.fillRect(image.rect(), g);
  return image;
}

// The logo: a target with its four microphones and a bullet's path through two screens.
QImage LogoPicture() {
  // This size must match the logo label's 278 by 133 geometry in the constructor.
  QImage image(278, 133, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(204, 66);
  // Four rings of radius 56, 42, 28 and 14, drawn largest first so each smaller one covers the
  // centre; even indices are blue and odd ones light.
  for (int r = 56, i = 0; r > 0; r -= 14, ++i) {
    p.setPen(QPen(QColor(0x20, 0x30, 0x48), 2));
    p.setBrush(i % 2 ? QColor(0xF4, 0xF4, 0xF0) : QColor(0x2E, 0x5A, 0x88));
    p.drawEllipse(c, r, r);
  }
  p.setBrush(QColor(0xC0, 0x20, 0x20));
  p.setPen(Qt::NoPen);
  // The four dots mark the corners of the target's bounding area, left and right, top and bottom.
  for (QPointF m : {QPointF(140, 6), QPointF(268, 6), QPointF(140, 126), QPointF(268, 126)})
    p.drawEllipse(m, 5, 5);
  p.setPen(QPen(QColor(0x20, 0x30, 0x48), 3));
  for (int x : {34, 74}) p.drawLine(x, 30, x, 102);
  p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2, Qt::DashLine));
  // The dashed path runs from the left edge through both screens at x 34 and 74 to the target
  // centre.
  p.drawLine(QPointF(4, 66), c);
  return image;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int top, const QFont& font, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->setAttribute(Qt::WA_TranslucentBackground);
  // Each label is as tall as its font's line height plus 4 pixels and spans the full width.
  l->setGeometry(0, top, TFormAbout::kClientWidth, QFontMetrics(font).height() + 4);
  return l;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FormAbout");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kClientWidth, kClientHeight);
  QFont font("Liberation Sans");
  font.setPixelSize(15);
  setFont(font);

  notebook_ = new QStackedWidget(this);
  notebook_->setObjectName("NotebookMain");
  notebook_->setGeometry(0, 0, kClientWidth, kClientHeight);
  auto* splash = new QWidget(notebook_);
  splash->setObjectName("Splash");
  notebook_->addWidget(splash);

  auto* background = new QLabel(splash);
  background->setObjectName("ImageBackground");
  background->setGeometry(0, 0, kClientWidth, kClientHeight);
  background->setScaledContents(true);
  background->setPixmap(QPixmap::fromImage(BackgroundPicture()));
  auto* logo = new QLabel(splash);
  logo->setObjectName("ImageBrantmoor");
  logo->setGeometry(69, 14, 278, 133);
  logo->setAttribute(Qt::WA_TranslucentBackground);
  logo->setPixmap(QPixmap::fromImage(LogoPicture()));

  QFont bold18("Liberation Sans");
  bold18.setPixelSize(18);
  bold18.setBold(true);
  QFont bold17("Liberation Sans");
  bold17.setPixelSize(17);
  bold17.setBold(true);
  MakeLabel(splash, "Label1", 100, font, QString());
  MakeLabel(splash, "Label2", 192, bold18, QString());
  MakeLabel(splash, "Label3", 225, bold17, "Ballistic test instrument software");
  MakeLabel(splash, "Label4", 245, bold17, "Chronograph, pressure and acoustic target");
  MakeLabel(splash, "Label5", 265, bold17, "A Tessarine product");

  auto* ok = new QPushButton("OK", splash);
  ok->setObjectName("bbnOK");
  ok->setDefault(true);
  ok->setGeometry(173, 298, 80, 25);
  connect(ok, &QPushButton::clicked, this, &TFormAbout::bbnOKClick);

  FormCreate();
}

void TFormAbout::FormCreate() {
  notebook_->setCurrentIndex(0);
  setWindowTitle(FromCp1252(AboutCaption));
  // findChild relies on MakeLabel having set the object name "Label1".
  auto* label1 = findChild<QLabel*>("Label1");
  QFont f = PointFont("Liberation Sans", 15, true);
  label1->setFont(f);
  label1->setText("Quellon");
  // The label is re-sized to its new font's height and moved to 150, under the logo.
  label1->setGeometry(0, 150, kClientWidth, QFontMetrics(f).height() + 4);
  findChild<QLabel*>("Label2")->setText("Version 1.2.6");
}

void TFormAbout::bbnOKClick() {
  accept();
}

void TFormAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes later shows skip the auto-close, so at most one timer is ever scheduled.
  if (shown_) return;
  shown_ = true;
  // A negative autoCloseMs_ leaves the dialog open until OK is clicked.
  if (autoCloseMs_ >= 0) QTimer::singleShot(autoCloseMs_, this, [this] { accept(); });
}
