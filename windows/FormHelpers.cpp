/*
 * Implements the shared helpers: pixel-sized fonts, palette colours built from packed Rgb values,
 * a label factory, and CP1252 text for widgets. Two lookups go through MainFormChild into the main
 * window: the shot selected in its grid, and a toolbar button to release. Each lookup does
 * nothing, or returns 0, when the child is not found.
 */
#include "FormHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>

#include "Cp1252.h"
#include "MainFormAccess.h"

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

QColor ToQColor(Rgb c) {
  // Rgb is packed as 0xRRGGBB. For example, 0xC0C0C0 becomes (192, 192, 192).
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(geometry);
  l->setAlignment(align);
  return l;
}

void SetBackground(QWidget* w, Rgb c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ToQColor(c));
  // Base is set as well so that list and edit widgets take the colour. Auto-fill is needed for the
  // Window colour to be painted at all.
  p.setColor(QPalette::Base, ToQColor(c));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void SetTextColor(QWidget* w, Rgb c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(c));
  p.setColor(QPalette::Text, ToQColor(c));
  w->setPalette(p);
}

int SelectedGridShot() {
  auto* grid = MainFormChild<QAbstractItemView>(MainFormField::ShotGrid);
  if (!grid) return 0;
  const QModelIndex i = grid->currentIndex();
  // The row number is the shot number, so row 3 gives shot 3, and the title row or no selection
  // gives 0.
  return i.isValid() ? i.row() : 0;
}

void ReleaseToolbarButton(const char* name) {
  if (auto* b = MainFormChild<QAbstractButton>(name)) {
    // The blocker keeps the button's toggled and clicked handlers from running while it is
    // unchecked.
    QSignalBlocker quiet(b);
    b->setChecked(false);
  }
}

QString WidgetText(std::string_view cp1252) {
  QString s = FromCp1252(cp1252);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}
