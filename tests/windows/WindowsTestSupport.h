// What the tests of the result windows share: program state with English or metric units, a
// stand-in main window (toolbar buttons, shot grid, the small target image, the calls other
// windows make), and groups of shots for the target and pressure views.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "MainFormAccess.h"
#include "Pressure.h"
#include "PrjConst.h"
#include "Settings.h"
#include "Target.h"
#include "TargetDrawing.h"
#include "Units.h"

// Fresh program state; English units unless `metric`, then the shipped units file.
inline void FreshState(bool metric = false) {
  ResetProgramState();
  LocaleDecimalChar = '.';
  DataFolder = std::string(QUELLON_DATA_DIR) + "/";
  ProgramFolder = DataFolder;
  Settings.UseEnglishUnits = !metric;
  ReadMeasurementUnits();
  ASSERT_EQ(EnglishInEffect, !metric);
  BackgroundColor = 0xF0F0F0;
  HeadingColor = 0xFFFF00;
  CurveColorA = 0x0000FF;
  CurveColorB = 0xFF0000;
  Settings.TargetHoleSize = 1;
  for (int k = 1; k <= kParamCount; ++k) {
    ParamDPFormat[k] = 2;
    ParamWidthFormat[k] = 7;
  }
  CurrentTest.TestName = "Lot 7 acceptance";
  CurrentTest.Gun.HoleSize = 0.31;
}

inline bool Near(Rgb a, Rgb b) {
  return a == b;
}

inline Rgb PixelAt(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

inline int CountColor(const QImage& image, Rgb c) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += PixelAt(image, x, y) == c;
  return n;
}

// The smallest box holding every pixel of the colour: left, top, right, bottom (inclusive);
// all -1 when there is none.
struct ColorBox {
  int l = -1, t = -1, r = -1, b = -1;
};
inline ColorBox BoxOf(const QImage& image, Rgb c) {
  ColorBox box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (PixelAt(image, x, y) == c) {
        if (box.l < 0 || x < box.l) box.l = x;
        if (box.r < 0 || x > box.r) box.r = x;
        if (box.t < 0) box.t = y;
        box.b = y;
      }
  return box;
}

// The main window as the result windows see it.
class StandInMainForm : public QWidget, public MainFormAccess {
 public:
  QToolButton* sbnSummary;
  QToolButton* sbnPressure;
  QToolButton* sbnTarget;
  QTableWidget* StringGridTesting;
  QImage ImageTestTarget{147, 147, QImage::Format_RGB32};
  std::vector<int> selected;
  std::vector<int> highlighted;
  int redraws = 0;
  int buttonClicks = 0;

  StandInMainForm() {
    auto* layout = new QVBoxLayout(this);
    auto button = [&](const char* name) {
      auto* b = new QToolButton(this);
      b->setObjectName(QString::fromLatin1(name));
      b->setCheckable(true);
      connect(b, &QToolButton::clicked, this, [this] { ++buttonClicks; });
      connect(b, &QToolButton::toggled, this, [this] { ++buttonClicks; });
      layout->addWidget(b);
      return b;
    };
    sbnSummary = button("sbnSummary");
    sbnPressure = button("sbnPressure");
    sbnTarget = button("sbnTarget");
    StringGridTesting = new QTableWidget(21, 3, this);
    StringGridTesting->setObjectName(QStringLiteral("StringGridTesting"));
    layout->addWidget(StringGridTesting);
    ImageTestTarget.fill(0xF0F0F0);
    SetMainForm(this);
  }
  ~StandInMainForm() override {
    CloseWindows();
    SetMainForm(nullptr);
  }

  QWidget* Form() override { return this; }
  void SelectShot(int n) override {
    selected.push_back(n);
    StringGridTesting->setCurrentCell(n, 0);
    HighlightShot(n);
    if (PressureOpen && FormPress) FormPress->ShowRound(n);
  }
  void RedrawTarget() override {
    ++redraws;
    RedrawTargetViews(ImageTestTarget);
  }
  void HighlightShot(int n) override {
    highlighted.push_back(n);
    HighlightTargetShot(n);
  }
  void RefreshSetup() override {}
  void ShowTestRecord() override {}
  void EnableSetupEdits(bool) override {}
  bool RunFileConverter(const std::string&) override { return false; }

  // As the toolbar button opens the target window: shown, open, button down, both views drawn and
  // the grid's row highlighted.
  TFormTarget* OpenTarget() {
    FormTarget = new TFormTarget;
    FormTarget->show();
    TargetOpen = true;
    sbnTarget->setChecked(true);
    RedrawTarget();
    const int row = StringGridTesting->currentRow();
    if (row >= 1 && row <= ShotCount) HighlightShot(row);
    return FormTarget;
  }
  TFormPress* OpenPressure() {
    FormPress = new TFormPress;
    FormPress->show();
    PressureOpen = true;
    sbnPressure->setChecked(true);
    return FormPress;
  }
  void CloseWindows() {
    delete FormTarget;
    FormTarget = nullptr;
    TargetOpen = false;
    delete FormPress;
    FormPress = nullptr;
    PressureOpen = false;
  }
};

// A target group: shots with these impacts (x, y in inches; -99999 none) on a target of
// `trgtSize` inches, the small target's geometry as the testing page sets it.
struct Impact {
  double x, y;
  bool omitted = false;
};
inline void TargetGroup(const std::vector<Impact>& shots, double trgtSize = 24) {
  MeasurementFlags.EquipAcousticTarget = true;
  MeasurementFlags.TargetCoordinates = true;
  CurrentTest.TrgtSize = trgtSize;
  TargetCenterX = TargetCenterY = 73;
  TargetHalfSize = trgtSize / 2;
  TargetPixelScale = 145 / trgtSize;
  TargetDiagScale = 1.4142136 / trgtSize;
  ShotCount = static_cast<int>(shots.size());
  CurrentTest.ShotCount = static_cast<std::int16_t>(ShotCount);
  for (int n = 1; n <= ShotCount; ++n) {
    ShotTable[n].ResetValues();
    ShotTable[n].TargetX = shots[n - 1].x;
    ShotTable[n].TargetY = shots[n - 1].y;
    CurrentTest.Omitted[n - 1] = shots[n - 1].omitted;
    ShotPresent[n] = true;
  }
}

// A pressure pulse of `peak` counts at sample `at` on shot n of a working curve.
inline void Pulse(TPressureSamples& s, int n, int peak, int at, double width = 14) {
  for (int k = 1; k <= kPressureSamples; ++k) {
    const double v = peak * std::exp(-std::pow((k - at) / width, 2));
    s[k - 1][n - 1] = static_cast<std::int16_t>(std::lround(v));
  }
}

// QString in test messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
