// Clicks made with the mouse while the test loop works with the instrument link, as the X server
// delivers them (XTest moves the pointer and presses its button): a click on a tool bar button
// presses that button once the link is done and the window given back, once, and never inside a
// wait; whether it is made in the wait for a shot, across its end, or while the window is locked
// for a shot's transfer.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "LinkClock.h"
#include "ReadyUSBUnit.h"
#include "ShowSmry.h"
#include "SimulatedInstrument.h"
#include "TestLoopSupport.h"
#include "TestingPage.h"
#include "WindowManagerSupport.h"
#include "WorkflowFormFixture.h"

namespace {

// The mouse of the X server: XTest's fake input, on a connection of its own.
class XMouse {
 public:
  XMouse() {
    conn_ = xcb_connect(qgetenv(kWindowManagerDisplayVariable).constData(), nullptr);
    if (xcb_connection_has_error(conn_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    xcb_test_get_version_reply_t* v =
        xcb_test_get_version_reply(conn_, xcb_test_get_version(conn_, 2, 2), nullptr);
    ok_ = v != nullptr;
    std::free(v);
  }
  ~XMouse() { xcb_disconnect(conn_); }
  XMouse(const XMouse&) = delete;
  XMouse& operator=(const XMouse&) = delete;

  bool ok() const { return ok_; }
  // Each returns once the X server has the request.
  void MoveTo(QPoint at) { Fake(XCB_MOTION_NOTIFY, 0, root_, at); }
  void Press() { Fake(XCB_BUTTON_PRESS, 1, XCB_NONE, {}); }
  void Release() { Fake(XCB_BUTTON_RELEASE, 1, XCB_NONE, {}); }

 private:
  void Fake(std::uint8_t type, std::uint8_t detail, xcb_window_t root, QPoint at) {
    xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x()),
                        static_cast<std::int16_t>(at.y()), 0);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  bool ok_ = false;
};

// Counts the presses and releases the application receives for the main window, before any
// filter of the window's own sees them.
class ButtonCounter : public QObject {
 public:
  explicit ButtonCounter(QWindow* window) : window_(window) { qApp->installEventFilter(this); }
  ~ButtonCounter() override { qApp->removeEventFilter(this); }
  int presses = 0, releases = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->spontaneous()) {
      presses += event->type() == QEvent::MouseButtonPress;
      releases += event->type() == QEvent::MouseButtonRelease;
    }
    return false;
  }

 private:
  QWindow* window_;
};

class WindowManagerHeldClickTest : public WorkflowFormFixture {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINDOW_MANAGER();
    WorkflowFormFixture::SetUp();
    ASSERT_TRUE(mouse.ok()) << "no XTest on the X server";
  }

  // The window on the simulator, Begin Test through the connection dialog; the loop then waits
  // for a shot. The pointer rests on "Summary".
  void BeginTest() {
    Start();
    WaitFramed(form.get());
    SetUpTest(TMeasurementFlags::Defaults());
    WhenModalShown([](QWidget* w) {
      auto* dlg = qobject_cast<TfrmReadyUSB*>(w);
      ASSERT_NE(dlg, nullptr) << "not the connection dialog";
      auto* poll = new QTimer(dlg);
      QObject::connect(poll, &QTimer::timeout, dlg, [dlg, poll] {
        if (!dlg->bbnBeginTest->isEnabled()) return;
        poll->stop();
        dlg->bbnBeginTest->click();
      });
      poll->start(10);
    });
    Click("bbnBeginTest1");
    ASSERT_TRUE(LinkConnected);
    ASSERT_TRUE(
        WaitFor([&] { return TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked(); }));
    summary = C<QToolButton>("sbnSummary");
    mouse.MoveTo(summary->mapToGlobal(summary->rect().center()));
    // The pointer's move has reached the window.
    WaitFor([] { return false; }, 200);
    counter = std::make_unique<ButtonCounter>(form->windowHandle());
  }

  XMouse mouse;
  QToolButton* summary = nullptr;
  std::unique_ptr<ButtonCounter> counter;
};

TEST_F(WindowManagerHeldClickTest, ASummaryClickDuringALinkWaitPressesSummaryAfterIt) {
  FakeLinkClock clock;
  UseSimulator(clock);
  ASSERT_NO_FATAL_FAILURE(BeginTest());
  // Inside a wait of the kind, once: the button pressed there, each time the X server has handed
  // the window the event, and released there too, or as the wait ends (the release comes in
  // while the wait's last driver call runs: the window takes it once the wait is over, before the
  // press held back in the wait is given to the button), or once the window is given back.
  enum class Release { InTheWait, AsTheWaitEnds, AfterTheWait };
  struct Case {
    const char* name;
    bool locked;  // a wait of the shot's transfer (" Working"), else of the wait for a shot
    Release release;
  };
  const Case cases[] = {
      {"pressed and released in the wait for a shot", false, Release::InTheWait},
      {"pressed in the wait for a shot, released as it ends", false, Release::AsTheWaitEnds},
      {"pressed in the wait for a shot, released after it", false, Release::AfterTheWait},
      {"pressed and released during a shot's transfer", true, Release::InTheWait}};
  int clicksInWait = 0;
  QObject::connect(summary, &QAbstractButton::clicked, form.get(), [&] { clicksInWait += LinkBusy(); });
  bool releaseAtTheNextCall = false;
  sim->faults.inject = [&](UsbOp, std::string_view) -> std::optional<InjectedFault> {
    if (releaseAtTheNextCall) {
      releaseAtTheNextCall = false;
      mouse.Release();
      // The X server has sent the release; the window's connection reads it meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool wasOpen = SummaryOpen;
    const int shots = ShotCount;
    bool pressed = false, arrived = false;
    ui.onPump = [&] {
      if (pressed || !LinkBusy() || form->TestingPage()->WindowLocked() != c.locked) return;
      pressed = true;
      const int presses = counter->presses, releases = counter->releases;
      mouse.Press();
      if (c.release == Release::InTheWait) mouse.Release();
      arrived = WaitFor(
          [&] {
            return counter->presses > presses &&
                   (c.release != Release::InTheWait || counter->releases > releases);
          },
          10000);
      if (c.release == Release::AsTheWaitEnds) {
        // This pump is the read's last: its time is up, and its driver call releases the button.
        clock.AdvanceMs(1000);
        releaseAtTheNextCall = true;
      }
    };
    if (c.locked) sim->FireNow(GoodShot());
    ASSERT_TRUE(WaitFor([&] { return pressed && !LinkBusy(); }));
    ui.onPump = nullptr;
    ASSERT_TRUE(arrived) << "the press never reached the main window";
    if (c.release == Release::AfterTheWait) {
      ASSERT_TRUE(WaitFor([&] { return !form->TestingPage()->WindowLocked(); }));
      mouse.Release();
    }
    EXPECT_TRUE(WaitFor([&] { return SummaryOpen != wasOpen; }, 5000)) << "the click on Summary was lost";
    EXPECT_EQ(summary->isChecked(), SummaryOpen);
    EXPECT_FALSE(summary->isDown()) << "the button was left pressed";
    // Once: the window stays as the click left it through the next waits.
    ASSERT_TRUE(
        WaitFor([&] { return TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked(); }));
    int ticks = 0;
    auto tick =
        QObject::connect(form->Controls.TimerTestLoop, &QTimer::timeout, form.get(), [&] { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3 && !LinkBusy(); }));
    QObject::disconnect(tick);
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_NE(SummaryOpen, wasOpen);
    EXPECT_EQ(ShotCount, shots + (c.locked ? 1 : 0));
  }
  EXPECT_EQ(clicksInWait, 0) << "Summary pressed inside a link wait";
  EXPECT_TRUE(ui.shown.empty());
}

// The operator's case on the real clock: a shot every second, clicks on "Summary" at moments the
// program does not choose, each waited for before the next. Every click opens or closes the
// summary. Its rounds come from QUELLON_HELD_CLICK_ROUNDS (none without it: it takes seconds each).
TEST_F(WindowManagerHeldClickTest, EveryClickOnSummaryDuringALiveTestActs) {
  const int rounds = qEnvironmentVariableIntValue("QUELLON_HELD_CLICK_ROUNDS");
  if (rounds <= 0) GTEST_SKIP() << "QUELLON_HELD_CLICK_ROUNDS sets its rounds";
  SteadyLinkClock steady;
  SimulatorOptions options;
  options.autoFire = true;
  options.fireDelayMs = 800;
  SetLinkClock(&steady);
  auto s = std::make_unique<SimulatedInstrument>(steady, options);
  sim = s.get();
  SetUsbDriver(std::move(s));
  ASSERT_NO_FATAL_FAILURE(BeginTest());
  int lost = 0;
  for (int i = 0; i < rounds; ++i) {
    const bool wasOpen = SummaryOpen;
    WaitFor([] { return false; }, 200 + (i * 137) % 500);
    const bool locked = form->TestingPage()->WindowLocked();
    mouse.Press();
    mouse.Release();
    const bool acted = WaitFor([&] { return SummaryOpen != wasOpen; }, 3000);
    lost += !acted;
    std::printf("click %d (window %s, %d shots): %s\n", i + 1, locked ? "locked" : "free", ShotCount,
                acted ? "acted" : "LOST");
  }
  std::printf("%d of %d clicks lost\n", lost, rounds);
  EXPECT_EQ(lost, 0);
  ui.allowUnexpectedBoxes = true;  // twenty shots fill the group: the box of a full group is no matter here
}

}  // namespace
