#include "PlaceFormOnDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TPlacement PlaceOnDesktop(int left, int top, int width, int height, int desktopWidth, int desktopHeight) {
  if (left == -99 && top == -99) {
    left = (desktopWidth - width) / 2;
    top = (desktopHeight - height) / 2;
  }
  if (left + width > desktopWidth) left = desktopWidth - width;
  if (left < 0) left = 0;
  if (top + height > desktopHeight) top = desktopHeight - height;
  if (top < 0) top = 0;
  return {left, top};
}

void PlaceFormOnDesktop(QWidget* form, int left, int top) {
  if (!form) return;
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect frame = form->frameGeometry();
  const bool centre = left == -99 && top == -99;
  // The rule works from the desktop's origin.
  const TPlacement p = PlaceOnDesktop(centre ? -99 : left - desk.left(), centre ? -99 : top - desk.top(),
                                      frame.width(), frame.height(), desk.width(), desk.height());
  form->move(p.left + desk.left(), p.top + desk.top());
}

void PlaceFormOnDesktop(QWidget* form) {
  if (form) PlaceFormOnDesktop(form, form->x(), form->y());
}
