// An up-down control: two arrow buttons that step a position between a minimum and a maximum,
// for a read-only edit beside it. clicked() follows every step the operator makes; setting the
// position from the program signals nothing.
#pragma once

#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  int Position() const { return position_; }
  void SetPosition(int position);
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  void SetIncrement(int increment) { increment_ = increment; }
  // One step up or down, as a click on an arrow.
  void StepUp();
  void StepDown();

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Step(int delta);

  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0;
  int max_ = 100;
  int increment_ = 1;
  int position_ = 0;
};
