// The result windows stay on top; a modal window shown while they are open comes above them under
// a real window manager: with the summary, pressure and target windows lying over Begin Test of
// the connection dialog, the window at the centre of Begin Test is the dialog; likewise the OK of
// a message box and of the burst dialog. Afterwards the result windows stay on top again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BurstDat.h"
#include "LinkClock.h"
#include "MainFormFixture.h"
#include "Pressure.h"
#include "QtUserInterface.h"
#include "ReadyUSBUnit.h"
#include "ShowSmry.h"
#include "SimulatedInstrument.h"
#include "Target.h"
#include "TestLoopSupport.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"
#include "WindowManagerSupport.h"

namespace {

class WindowManagerModalAboveTest : public MainFormTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINDOW_MANAGER();
    MainFormTest::SetUp();
    CopySettings();
    CopyDataFile("G1.dct");
    SetLinkClock(&clock);
    SetUsbDriver(std::make_unique<SimulatedInstrument>(clock));
  }
  void TearDown() override {
    form.reset();
    DetachInstrument();
    MainFormTest::TearDown();
  }

  // Begin Test with the connection dialog. Once the dialog is shown, ready and still, `covering`
  // (when there are any) are moved over the centre of its Begin Test; once they lie there, `look`
  // runs on the dialog with that point, and Begin Test is clicked. The dialog polls the
  // instrument in a loop of its own, so all this runs from a timer, step by step, never from a
  // wait inside that loop.
  void BeginTest(const std::vector<QWidget*>& covering = {},
                 const std::function<void(TfrmReadyUSB*, QPoint)>& look = nullptr) {
    WhenModalShown([&](QWidget* w) {
      auto* dlg = qobject_cast<TfrmReadyUSB*>(w);
      ASSERT_NE(dlg, nullptr) << "not the connection dialog";
      auto* poll = new QTimer(dlg);
      struct Steps {
        int still = 0;
        QPoint at;
        bool moved = false;
      };
      auto steps = std::make_shared<Steps>();
      QObject::connect(poll, &QTimer::timeout, dlg, [dlg, poll, steps, &covering, &look] {
        // The dialog has no frame: mapped and left alone for a moment by the window manager is all
        // there is to wait for; then the windows moved over it.
        const bool shown =
            dlg->windowHandle() && dlg->windowHandle()->isExposed() && dlg->bbnBeginTest->isEnabled();
        const QPoint at = dlg->bbnBeginTest->mapToGlobal(dlg->bbnBeginTest->rect().center());
        bool placed = shown && at == steps->at;
        for (QWidget* c : covering)
          placed = placed && (!steps->moved || (Framed(c) && FrameOf(c).contains(at)));
        steps->at = at;
        steps->still = placed ? steps->still + 1 : 0;
        if (steps->still < 20) return;
        if (!steps->moved && !covering.empty()) {
          for (QWidget* c : covering) {
            const QRect frame = FrameOf(c);
            c->move(at - QPoint(frame.width() / 2, frame.height() / 2));
          }
          steps->moved = true;
          steps->still = 0;
          return;
        }
        poll->stop();
        if (look) look(dlg, at);
        dlg->bbnBeginTest->click();
      });
      poll->start(10);
    });
    QTest::mouseClick(C<QAbstractButton>("bbnBeginTest1"), Qt::LeftButton);
    ASSERT_TRUE(LinkConnected);
    ASSERT_TRUE(WaitFor([&] { return TestState == 1; }));
  }

  // The result windows, opened from the tool bar.
  std::vector<QWidget*> OpenResultWindows() {
    std::vector<QWidget*> windows;
    for (const char* button : {"sbnSummary", "sbnPressure", "sbnTarget"}) C<QToolButton>(button)->click();
    EXPECT_TRUE(SummaryOpen && PressureOpen && TargetOpen);
    for (QWidget* w : {static_cast<QWidget*>(FormShowSmry), static_cast<QWidget*>(FormPress),
                       static_cast<QWidget*>(FormTarget)}) {
      if (!w) continue;
      WaitFramed(w);
      windows.push_back(w);
    }
    return windows;
  }

  // `open` shows a modal window of the class; once it is framed, the windows are moved over the
  // centre of its OK button, and the window there is the modal one. OK ends it.
  void ExpectAbove(const std::vector<QWidget*>& windows, const char* className, const char* snapshot,
                   const std::function<void()>& open) {
    SCOPED_TRACE(className);
    bool seen = false;
    WhenModalShown([&](QWidget* modal) {
      ASSERT_TRUE(modal->inherits(className)) << modal->metaObject()->className();
      auto* ok = qobject_cast<QAbstractButton*>(modal->findChild<QPushButton*>("bbnOK"));
      if (auto* box = qobject_cast<QMessageBox*>(modal)) ok = box->button(QMessageBox::Ok);
      ASSERT_NE(ok, nullptr);
      std::unique_ptr<QAbstractButton, void (*)(QAbstractButton*)> end(
          ok, [](QAbstractButton* b) { b->click(); });
      WaitFramed(modal);
      const QPoint at = ok->mapToGlobal(ok->rect().center());
      for (QWidget* r : windows) {
        const QRect frame = FrameOf(r);
        r->move(at - QPoint(frame.width() / 2, frame.height() / 2));
      }
      for (QWidget* r : windows) {
        WaitFor([&] { return FrameOf(r).contains(at); });
        WaitFramed(r);
        EXPECT_TRUE(FrameOf(r).contains(at)) << NameOf(r) << " does not lie over OK";
      }
      seen = true;
      QWidget* under = WindowAt(at);
      SaveSnapshot(modal->screen()->grabWindow(0).toImage(), snapshot);
      EXPECT_EQ(under, modal) << NameOf(under) << " covers OK";
    });
    open();
    EXPECT_TRUE(seen);
  }

  // The window the window manager shows at the point, the one a click there reaches.
  static QWidget* WindowAt(QPoint p) {
    QWidget* w = QApplication::widgetAt(p);
    return w ? w->window() : nullptr;
  }
  static std::string NameOf(QWidget* w) { return w ? w->objectName().toStdString() : "nothing"; }

  FakeLinkClock clock;
};

TEST_F(WindowManagerModalAboveTest,
       TheConnectionDialogMessageBoxesAndTheBurstDialogOpenAboveTheResultWindows) {
  Start();
  WaitFramed(form.get());
  C<QLineEdit>("EditTestName")->setText("Range test");
  MeasurementFlags = FullFlags();
  form->RefreshSetup();
  Settings.AutoOpenSummary = Settings.AutoOpenPressure = Settings.AutoOpenTarget = false;

  ASSERT_NO_FATAL_FAILURE(BeginTest());
  const std::vector<QWidget*> windows = OpenResultWindows();
  ASSERT_EQ(windows.size(), 3u);
  // The group ends; the windows opened by hand stay, and lie where the next test's dialog puts
  // Begin Test.
  QTest::mouseClick(C<QAbstractButton>("bbnToMainScrn2"), Qt::LeftButton);
  QWidget* under = nullptr;
  bool looked = false;
  ASSERT_NO_FATAL_FAILURE(BeginTest(windows, [&](TfrmReadyUSB* dlg, QPoint at) {
    looked = true;
    for (QWidget* w : windows) {
      EXPECT_TRUE(w->isVisible() && FrameOf(w).contains(at)) << NameOf(w) << " does not lie over Begin Test";
    }
    under = WindowAt(at);
    SaveSnapshot(dlg->screen()->grabWindow(0).toImage(),
                 "windowmanager_connection_dialog_over_result_windows");
    EXPECT_EQ(under, dlg) << NameOf(under) << " covers Begin Test";
  }));
  EXPECT_TRUE(looked);

  // A message box over the main window and the burst dialog, with the result windows moved over
  // their OK button.
  QtUserInterface boxes;
  ExpectAbove(windows, "QMessageBox", "windowmanager_message_box_over_result_windows", [&] {
    boxes.ShowMessage("There are no shots in the current group", MsgKind::Information, MsgButtons::Ok);
  });
  ExpectAbove(windows, "TFormBurstDat", "windowmanager_burst_dialog_over_result_windows", [&] {
    TFormBurstDat burst(form.get());
    burst.exec();
  });
  // Closed, they leave the result windows on top again.
  for (QWidget* r : windows) {
    EXPECT_TRUE(r->isVisible() && (r->windowHandle()->flags() & Qt::WindowStaysOnTopHint)) << NameOf(r);
  }
  QTest::mouseClick(C<QAbstractButton>("bbnToMainScrn2"), Qt::LeftButton);
}

}  // namespace
