// Clicks made with the mouse while the test loop works with the instrument link, as the X server
// delivers them (XTest moves the pointer and presses its button): a click on a tool bar button
// presses that button once the link is done and the window given back, once, and never inside a
// wait; whether it is made in the wait for a shot, across its end, or while the window is locked
// for a shot's transfer.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "LinkClock.h"
#include "Prj_main.h"
#include "ReadyUSBUnit.h"
#include "ShowSmry.h"
#include "SimulatedInstrument.h"
#include "TestLoopSupport.h"
#include "TestingPage.h"
#include "WindowManagerSupport.h"
#include "WorkflowFormFixture.h"

namespace {

// The mouse and keyboard of the X server: XTest's fake input, on a connection of its own.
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
  void Click(QPoint at) {
    MoveTo(at);
    Press();
    Release();
  }
  // A key by its key symbol (X11/keysymdef.h), with the keys held down meanwhile.
  void Key(std::uint32_t keysym, std::initializer_list<std::uint32_t> held = {}) {
    for (std::uint32_t h : held) Fake(XCB_KEY_PRESS, KeycodeOf(h), XCB_NONE, {});
    Fake(XCB_KEY_PRESS, KeycodeOf(keysym), XCB_NONE, {});
    Fake(XCB_KEY_RELEASE, KeycodeOf(keysym), XCB_NONE, {});
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
      Fake(XCB_KEY_RELEASE, KeycodeOf(*it), XCB_NONE, {});
  }

 private:
  void Fake(std::uint8_t type, std::uint8_t detail, xcb_window_t root, QPoint at) {
    xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x()),
                        static_cast<std::int16_t>(at.y()), 0);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  std::uint8_t KeycodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    std::uint8_t code = 0;
    if (map) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
      for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
        if (syms[i] == keysym) code = static_cast<std::uint8_t>(first + i / map->keysyms_per_keycode);
    }
    std::free(map);
    EXPECT_NE(code, 0) << "no key of the symbol " << keysym;
    return code;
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
  int presses = 0, releases = 0, keyReleases = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->spontaneous()) {
      presses += event->type() == QEvent::MouseButtonPress;
      releases += event->type() == QEvent::MouseButtonRelease;
      keyReleases += event->type() == QEvent::KeyRelease;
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
    ASSERT_NO_FATAL_FAILURE(ClickBeginTest());
    summary = C<QToolButton>("sbnSummary");
    mouse.MoveTo(summary->mapToGlobal(summary->rect().center()));
    // The pointer's move has reached the window.
    WaitFor([] { return false; }, 200);
    counter = std::make_unique<ButtonCounter>(form->windowHandle());
  }
  // BeginTest on the real clock, with a simulator that shoots 0.8 s after every arming.
  void BeginALiveTest(SteadyLinkClock& steady) {
    SimulatorOptions options;
    options.autoFire = true;
    options.fireDelayMs = 800;
    SetLinkClock(&steady);
    auto s = std::make_unique<SimulatedInstrument>(steady, options);
    sim = s.get();
    SetUsbDriver(std::move(s));
    ASSERT_NO_FATAL_FAILURE(BeginTest());
  }
  // "&Test" on the main display, through the connection dialog, until the loop waits for a shot.
  void ClickBeginTest() {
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
  }
  // The main window has the keyboard (a result window it opened may have taken it).
  void ActivateMainWindow() {
    form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.get(); }));
  }
  // The centre of a widget on the screen.
  static QPoint At(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
  // Runs `input` once in a link wait: the wait for a shot, or a shot's transfer (the window
  // locked) once its row is written; returns once the window has the clicks' presses and
  // releases and the keys' releases.
  void InOneWait(bool locked, int clicks, int keys, const std::function<void()>& input) {
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    const int shots = ShotCount;
    bool done = false, arrived = false;
    ui.onPump = [&] {
      if (done || !LinkBusy() || form->TestingPage()->WindowLocked() != locked) return;
      if (locked && ShotCount == shots) return;
      done = true;
      const int presses = counter->presses, releases = counter->releases, keyReleases = counter->keyReleases;
      input();
      arrived = WaitFor(
          [&] {
            return counter->presses >= presses + clicks && counter->releases >= releases + clicks &&
                   counter->keyReleases >= keyReleases + keys;
          },
          10000);
    };
    if (locked) sim->FireNow(GoodShot());
    ASSERT_TRUE(WaitFor([&] { return done && !LinkBusy(); }));
    ui.onPump = nullptr;
    ASSERT_TRUE(arrived) << "the input never reached the main window: " << counter->presses << " presses, "
                         << counter->releases << " releases, " << counter->keyReleases << " key releases";
  }

  XMouse mouse;
  QToolButton* summary = nullptr;
  std::unique_ptr<ButtonCounter> counter;
};

// Any popup menu that comes up is counted and closed, so that nothing waits inside it.
class PopupCloser {
 public:
  PopupCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* p = QApplication::activePopupWidget()) {
        ++shown;
        p->close();
      }
    });
    timer_.start(20);
  }
  int shown = 0;

 private:
  QTimer timer_;
};

// "Main Display" and then another button of the testing tool bar clicked in one wait: Main Display
// ends the test and shows the main display, whose tool bar has other buttons where the second
// click was made (Close under Help, Setup under New Group, Printout under Summary). The second
// click was made on the testing page and does nothing on the main display.
TEST_F(WindowManagerHeldClickTest, MainDisplayAndASecondButtonInOneWaitActAsMainDisplayAlone) {
  FakeLinkClock clock;
  UseSimulator(clock);
  ASSERT_NO_FATAL_FAILURE(BeginTest());
  PopupCloser popups;
  struct Case {
    const char* second;
    bool locked;
  };
  const Case cases[] = {
      {"bbnHelp2", false}, {"sbnNewGroup", false}, {"sbnSummary", false}, {"bbnHelp2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second) +
                 (c.locked ? " during a shot's transfer" : " in the wait for a shot"));
    if (form->ScreenShown() != TPrjMainForm::kTestingScreen) {
      ASSERT_NO_FATAL_FAILURE(ClickBeginTest());
    }
    const bool wasOpen = SummaryOpen;
    const int boxes = static_cast<int>(ui.shown.size());
    QWidget* mainDisplay = C<QWidget>("bbnToMainScrn2");
    QWidget* second = C<QWidget>(c.second);
    ASSERT_NO_FATAL_FAILURE(InOneWait(c.locked, 2, 0, [&] {
      mouse.Click(At(mainDisplay));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      mouse.Click(At(second));
    }));
    ASSERT_TRUE(WaitFor([&] { return form->ScreenShown() == TPrjMainForm::kMainScreen; }))
        << "the click on Main Display was lost";
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_TRUE(form->isVisible()) << "the program closed";
    EXPECT_EQ(popups.shown, 0) << "a menu of the main display came up";
    EXPECT_EQ(SummaryOpen, wasOpen);
    EXPECT_EQ(static_cast<int>(ui.shown.size()), boxes);
    EXPECT_FALSE(TestRunning);
    if (!form->isVisible()) return;
  }
}

// A key or a shortcut made in a link wait acts once the wait is over, as it would have in Ready:
// Alt+U is "S&ummary", a click on row 1 followed by Down selects row 2.
TEST_F(WindowManagerHeldClickTest, KeysAndShortcutsInALinkWaitActAfterIt) {
  FakeLinkClock clock;
  UseSimulator(clock);
  ASSERT_NO_FATAL_FAILURE(BeginTest());
  auto* grid = C<QTableWidget>("StringGridTesting");
  for (int n = 1; n <= 3; ++n) {
    sim->FireNow(GoodShot());
    ASSERT_TRUE(WaitFor([&] { return ShotCount == n && TestState == 1 && !LinkBusy(); })) << n;
  }
  auto rowAt = [&](int row) {
    return grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(row, 1)).center());
  };
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "during a shot's transfer" : "in the wait for a shot");
    {
      SCOPED_TRACE("row 1 clicked, then Down");
      ASSERT_GE(grid->currentRow(), 3);
      ASSERT_NO_FATAL_FAILURE(InOneWait(locked, 1, 1, [&] {
        const int releases = counter->releases;
        mouse.Click(rowAt(1));
        // The key after the click, as the window has them.
        ASSERT_TRUE(WaitFor([&] { return counter->releases > releases; }, 10000));
        mouse.Key(XK_Down);
      }));
      EXPECT_TRUE(WaitFor([&] { return grid->currentRow() == 2; }, 5000)) << "row " << grid->currentRow();
      ASSERT_TRUE(
          WaitFor([&] { return TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked(); }));
      ASSERT_TRUE(WaitForPostedEvents());
      EXPECT_EQ(grid->currentRow(), 2);
    }
    {
      SCOPED_TRACE("Alt+U");
      const bool wasOpen = SummaryOpen;
      ASSERT_NO_FATAL_FAILURE(InOneWait(locked, 0, 1, [&] { mouse.Key(XK_u, {XK_Alt_L}); }));
      EXPECT_TRUE(WaitFor([&] { return SummaryOpen != wasOpen; }, 5000)) << "the shortcut was lost";
      ASSERT_TRUE(
          WaitFor([&] { return TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked(); }));
      ASSERT_TRUE(WaitForPostedEvents());
      EXPECT_NE(SummaryOpen, wasOpen) << "the shortcut acted twice";
    }
    // The summary window it opened would lie over the grid.
    if (SummaryOpen) summary->click();
    // The next shot selects its own row.
    if (!locked) {
      sim->FireNow(GoodShot());
      ASSERT_TRUE(WaitFor([&] { return ShotCount == 4 && TestState == 1 && !LinkBusy(); }));
    }
  }
}

// The buttons a velocity test has no use for (Pressure, Target) look on the screen, whenever the
// window is locked (" Working": the start's arming, a shot's transfer), as they look in Ready:
// off, also after a test that had them on.
TEST_F(WindowManagerHeldClickTest, TheButtonsOffForATestLookOffOnTheScreenWhileTheWindowWorks) {
  FakeLinkClock clock;
  UseSimulator(clock);
  Start();
  WaitFramed(form.get());
  QWidget* buttons[] = {C<QWidget>("sbnPressure"), C<QWidget>("sbnTarget")};
  auto onScreen = [&](const QWidget* w) {
    const QPoint at = w->mapTo(form.get(), QPoint(0, 0));
    return form->screen()->grabWindow(form->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
  };
  // What the screen shows at each pump of a locked wait on the testing page, once drawn.
  std::vector<QImage> working[2];
  bool grabbing = false, watching = false;
  ui.onPump = [&] {
    if (!watching || grabbing || !form->TestingPage()->WindowLocked() ||
        form->ScreenShown() != TPrjMainForm::kTestingScreen || working[0].size() >= 6)
      return;
    grabbing = true;
    QApplication::processEvents();
    for (int i = 0; i < 2; ++i) working[i].push_back(onScreen(buttons[i]));
    if (working[0].size() == 1)
      SaveSnapshot(form->screen()->grabWindow(form->winId()).toImage(), "held_input_working_on_screen");
    grabbing = false;
  };
  // A test whose Pressure and Target are on first, then the velocity test.
  for (const bool velocity : {false, true}) {
    SetUpTest(velocity ? TMeasurementFlags::Defaults() : FullFlags());
    watching = velocity;
    ASSERT_NO_FATAL_FAILURE(ClickBeginTest());
    sim->FireNow(GoodShot());
    ASSERT_TRUE(WaitFor([&] {
      return ShotCount == 1 && TestState == 1 && !LinkBusy() && !form->TestingPage()->WindowLocked();
    }));
    if (velocity) break;
    ASSERT_TRUE(buttons[0]->isEnabled());
    Click("bbnToMainScrn2");
    ASSERT_TRUE(WaitFor([&] { return form->ScreenShown() == TPrjMainForm::kMainScreen; }));
  }
  ui.onPump = nullptr;
  ASSERT_TRUE(WaitForPostedEvents());
  QImage ready[2];
  ASSERT_TRUE(WaitFor([&] {
    QApplication::processEvents();
    for (int i = 0; i < 2; ++i) ready[i] = onScreen(buttons[i]);
    return ready[0] == onScreen(buttons[0]);
  }));
  ASSERT_FALSE(working[0].empty()) << "no locked wait seen";
  for (int i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < working[i].size(); ++k)
      EXPECT_EQ(working[i][k], ready[i])
          << buttons[i]->objectName().toStdString() << " at the locked moment " << k;
}

// Alt+U at moments the program does not choose during a live test on the real clock (a shot
// every second): every press opens or closes the summary, once.
TEST_F(WindowManagerHeldClickTest, EveryShortcutPressDuringALiveTestActsOnce) {
  SteadyLinkClock steady;
  ASSERT_NO_FATAL_FAILURE(BeginALiveTest(steady));
  const int rounds = 10;
  int lost = 0, twice = 0;
  for (int i = 0; i < rounds; ++i) {
    const bool wasOpen = SummaryOpen;
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    WaitFor([] { return false; }, 150 + (i * 137) % 450);
    mouse.Key(XK_u, {XK_Alt_L});
    const bool acted = WaitFor([&] { return SummaryOpen != wasOpen; }, 4000);
    lost += !acted;
    // No second toggle behind it.
    WaitFor([] { return false; }, 100);
    twice += acted && SummaryOpen == wasOpen;
    std::printf("Alt+U %d (%d shots): %s\n", i + 1, ShotCount, acted ? "acted" : "LOST");
  }
  EXPECT_EQ(lost, 0) << "of " << rounds;
  EXPECT_EQ(twice, 0);
  ui.allowUnexpectedBoxes = true;  // the group may fill: its box is no matter here
}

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
  ASSERT_NO_FATAL_FAILURE(BeginALiveTest(steady));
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
