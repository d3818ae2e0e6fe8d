/*
 * Sets the Fusion style when Qt can create it, and an 8-point Liberation Sans application font
 * that keeps the default antialiasing, unlike PointFont's.
 */
#include "DesktopLook.h"

#include <QApplication>
#include <QStyleFactory>

#include "Canvas.h"

void ApplyDesktopLook(QApplication& app) {
  if (QStyle* style = QStyleFactory::create("Fusion")) app.setStyle(style);
  QFont f = PointFont("Liberation Sans", 8);
  f.setStyleStrategy(QFont::PreferDefault);
  app.setFont(f);
}
