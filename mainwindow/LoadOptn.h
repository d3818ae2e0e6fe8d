// The captions of the two optional load fields (the settings LoadLabel12 and LoadLabel13), which
// new tests take; stored tests keep the captions of their own load copy.
#pragma once

#include <QDialog>

class QLineEdit;

class TFormLoadOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLoadOptions(QWidget* parent = nullptr);

  static constexpr int kClientWidth = 368;
  static constexpr int kClientHeight = 216;
  static constexpr int kLabelLength = 13;

  void bbnOKClick();
  void bbnCancelClick();

 private:
  void FormCreate();

  QLineEdit* label12_ = nullptr;
  QLineEdit* label13_ = nullptr;
};
