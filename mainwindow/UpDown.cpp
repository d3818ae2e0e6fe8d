/*
 * Builds the control from two arrow buttons stacked in the widget. Each click, repeated while a
 * button is held, steps the position by increment_ within the range and then emits clicked().
 * SetPosition and SetRange only clamp and emit nothing.
 */
#include "UpDown.h"

#include <QToolButton>

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, &TUpDown::StepUp);
  connect(down_, &QToolButton::clicked, this, &TUpDown::StepDown);
}

void TUpDown::SetPosition(int position) {
  position_ = position < min_ ? min_ : (position > max_ ? max_ : position);
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max < min ? min : max;
  SetPosition(position_);
}

void TUpDown::StepUp() {
  Step(increment_);
}

void TUpDown::StepDown() {
  Step(-increment_);
}

void TUpDown::Step(int delta) {
  if (!isEnabled()) return;
  SetPosition(position_ + delta);
  emit clicked();
}

void TUpDown::resizeEvent(QResizeEvent*) {
  // With an odd height the lower button takes the extra pixel: a height of 21 gives 10 on top and
  // 11 below.
  const int h = height() / 2;
  up_->setGeometry(0, 0, width(), h);
  down_->setGeometry(0, h, width(), height() - h);
}
