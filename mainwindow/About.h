// The About box, also the start-up splash: the product name and version over a background
// picture. Its caption is AboutCaption ("Tessarine" for the splash, "About" from the help menu).
#pragma once

#include <QDialog>

class QStackedWidget;

class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);
  // Closes by itself after ms milliseconds once shown (the splash); negative: only by OK.
  void SetAutoClose(int ms) { autoCloseMs_ = ms; }

  static constexpr int kClientWidth = 426;
  static constexpr int kClientHeight = 327;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void bbnOKClick();

  QStackedWidget* notebook_ = nullptr;
  int autoCloseMs_ = -1;
  bool shown_ = false;
};
