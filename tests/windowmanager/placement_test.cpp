// Where the windows that store their position go under a real window manager: what a close
// stores is what the next start restores, to the pixel, and a stored position off the desktop
// puts the whole frame, title bar included, on it.
#include <gtest/gtest.h>

#include <QToolButton>
#include <climits>
#include <iostream>
#include <string>

#include "DataDir.h"
#include "IniFile.h"
#include "MainFormFixture.h"
#include "PlaceFormOnDesktop.h"
#include "ShowSmry.h"
#include "WindowManagerSupport.h"

namespace {

struct Stored {
  int mainLeft, mainTop, summaryLeft, summaryTop;
};

class WindowManagerPlacementTest : public MainFormTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINDOW_MANAGER();
    MainFormTest::SetUp();
  }

  void StoreSettings(const Stored& s) {
    CopySettings({{"MainFrmLeft", std::to_string(s.mainLeft)},
                  {"MainFrmTop", std::to_string(s.mainTop)},
                  {"SummaryFrmLeft", std::to_string(s.summaryLeft)},
                  {"SummaryFrmTop", std::to_string(s.summaryTop)}});
  }
  Stored StoredNow() {
    IniFile ini(folder / "qlnparam.ini");
    auto read = [&](const char* key) { return ini.ReadInteger("Program Settings", key, INT_MIN); };
    return {read("MainFrmLeft"), read("MainFrmTop"), read("SummaryFrmLeft"), read("SummaryFrmTop")};
  }

  // A start as the program makes it: the main window, then the summary window opened from its
  // toolbar; both framed by the window manager.
  void StartWithSummary() {
    ResetProgramState();
    ResetMainWindowState();
    Start();
    WaitFramed(form.get());
    C<QToolButton>("sbnSummary")->click();
    ASSERT_TRUE(SummaryOpen && FormShowSmry);
    WaitFramed(FormShowSmry);
  }
  // The operator's close of the main window; its positions are written to the settings file.
  void Close() {
    form->close();
    form.reset();
  }
};

std::string Positions(const Stored& s) {
  return "main " + std::to_string(s.mainLeft) + "," + std::to_string(s.mainTop) + ", summary " +
         std::to_string(s.summaryLeft) + "," + std::to_string(s.summaryTop);
}

std::string At(QPoint p) {
  return std::to_string(p.x()) + "," + std::to_string(p.y());
}

}  // namespace

TEST_F(WindowManagerPlacementTest, FiveClosesAndStartsKeepEveryPositionToThePixel) {
  const Stored first{240, 212, 300, 150};
  StoreSettings(first);
  QPoint browserAt;
  for (int cycle = 1; cycle <= 5; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_NO_FATAL_FAILURE(StartWithSummary());
    EXPECT_EQ(FrameOf(form.get()).topLeft(), QPoint(first.mainLeft, first.mainTop));
    EXPECT_EQ(FrameOf(FormShowSmry).topLeft(), QPoint(first.summaryLeft, first.summaryTop));
    // The record browser, centred on the screen, lands on the same place every time.
    {
      TDataDirForm browser(form.get());
      browser.show();
      ASSERT_NO_FATAL_FAILURE(WaitFramed(&browser));
      EXPECT_TRUE(FrameOnDesktop(&browser));
      if (cycle == 1) browserAt = FrameOf(&browser).topLeft();
      EXPECT_EQ(FrameOf(&browser).topLeft(), browserAt);
      browser.close();
    }
    Close();
    const Stored now = StoredNow();
    std::cout << "cycle " << cycle << ": stored " << Positions(now) << ", browser at " << At(browserAt)
              << "\n";
    EXPECT_EQ(Positions(now), Positions(first));
  }
}

TEST_F(WindowManagerPlacementTest, AStoredPositionOffTheDesktopPutsTheWholeFrameOnIt) {
  struct Case {
    Stored stored;
    const char* what;
  };
  const Case cases[] = {
      {{240, 10, 300, 10}, "a top of 10: the title bar is on the desktop"},
      {{240, -10, 300, -10}, "partly above the desktop"},
      {{5000, 5000, 5000, 5000}, "beyond the right and bottom edges"},
      {{-300, 100, -300, 100}, "partly left of the desktop"},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, "the largest stored values"},
      {{INT_MIN, 100, INT_MIN, INT_MIN}, "the smallest stored values"},
      {{-99, -99, -99, -99}, "centred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreSettings(c.stored);
    ASSERT_NO_FATAL_FAILURE(StartWithSummary());
    const QRect desk = form->screen()->availableGeometry();
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(FormShowSmry)}) {
      const bool main = w == form.get();
      const int left = main ? c.stored.mainLeft : c.stored.summaryLeft;
      const int top = main ? c.stored.mainTop : c.stored.summaryTop;
      const QRect frame = FrameOf(w);
      EXPECT_TRUE(FrameOnDesktop(w));
      // Where the stored place fits, the frame is there exactly; otherwise against the edge it
      // passed, or centred.
      const TPlacement p = PlaceOnDesktop(left, top, frame.width(), frame.height(), desk.width(),
                                          desk.height(), desk.left(), desk.top());
      EXPECT_EQ(At(frame.topLeft()), At(QPoint(p.left, p.top))) << (main ? "main" : "summary");
    }
    const QPoint mainAt = FrameOf(form.get()).topLeft();
    const QPoint summaryAt = FrameOf(FormShowSmry).topLeft();
    Close();
    // What the close stored is where the frames were, and it holds at the next start.
    const Stored now = StoredNow();
    EXPECT_EQ(Positions(now), Positions({mainAt.x(), mainAt.y(), summaryAt.x(), summaryAt.y()}));
    ASSERT_NO_FATAL_FAILURE(StartWithSummary());
    EXPECT_EQ(FrameOf(form.get()).topLeft(), mainAt);
    EXPECT_EQ(FrameOf(FormShowSmry).topLeft(), summaryAt);
    Close();
  }
}
