// The boxes the connection dialog raises while it connects open centred over the dialog under a
// real window manager, as a box raised from the main window opens over the main window: the
// preferred serial number that is not connected, then the advice after the operator declined
// another instrument. Where the windows lie is asked of the X server itself, the place the
// operator sees them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LinkClock.h"
#include "MainFormFixture.h"
#include "MainUserInterface.h"
#include "ReadyUSBUnit.h"
#include "SimulatedInstrument.h"
#include "TestLoopSupport.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"
#include "WindowManagerSupport.h"

namespace {

class WindowManagerConnectionBoxesTest : public MainFormTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINDOW_MANAGER();
    MainFormTest::SetUp();
    CopySettings({{"TQXDeviceSN", "ZZZ9"}});
    CopyDataFile("G1.dct");
    SetLinkClock(&clock);
    SetUsbDriver(std::make_unique<SimulatedInstrument>(clock));
  }
  void TearDown() override {
    SetUserInterface(&ui);
    form.reset();
    DetachInstrument();
    MainFormTest::TearDown();
  }

  struct Seen {
    std::string text;
    QRect box, over;  // frames on the screen
  };
  // Each box raised while `open` runs: framed and placed, where it lies and where the window it
  // belongs to lies, a picture of the screen; then its Cancel (or its only button).
  std::vector<Seen> BoxesOf(const std::function<void()>& open, const QString& snapshot) {
    // The poll ends with the run: it holds its state itself, never the caller's.
    auto seen = std::make_shared<std::vector<Seen>>();
    auto running = std::make_shared<bool>(true);
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [seen, running, self, snapshot] {
      if (!*running) return;
      auto again = [self] {
        if (auto next = self.lock()) QTimer::singleShot(10, [next] { (*next)(); });
      };
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return again();
      WaitFramed(box);
      QWidget* over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
      if (!over) {
        ADD_FAILURE() << "a box without the window it belongs to";
        box->reject();
        return again();
      }
      seen->push_back({box->text().toStdString(), FrameOnScreen(box), FrameOnScreen(over)});
      SaveSnapshot(box->screen()->grabWindow(0).toImage(), snapshot + QString::number(seen->size()));
      if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        cancel->click();
      else if (QAbstractButton* no = box->button(QMessageBox::No))
        no->click();
      else
        box->button(QMessageBox::Ok)->click();
      again();
    };
    QTimer::singleShot(0, [next = poll] { (*next)(); });
    open();
    *running = false;
    return *seen;
  }

  FakeLinkClock clock;
};

TEST_F(WindowManagerConnectionBoxesTest, TheBoxesOfTheConnectionDialogOpenCentredOverIt) {
  Start();
  WaitFramed(form.get());
  C<QLineEdit>("EditTestName")->setText("Range test");
  MeasurementFlags = TMeasurementFlags::Defaults();
  form->RefreshSetup();
  ASSERT_EQ(Settings.TQXDeviceSN, "ZZZ9");
  TMainUserInterface boxes;
  SetUserInterface(&boxes);

  // A box over the main window, as New Group raises one.
  const std::vector<Seen> main =
      BoxesOf([] { UI().ShowMessage(kNewGroupQuestion, MsgKind::Confirmation, MsgButtons::YesNo); },
              "windowmanager_box_over_main_window_");
  // Test: the connection dialog asks for the preferred instrument; declined, it gives its advice;
  // declined again, it ends without a connection.
  const std::vector<Seen> dialog =
      BoxesOf([&] { QTest::mouseClick(C<QAbstractButton>("bbnBeginTest1"), Qt::LeftButton); },
              "windowmanager_box_over_connection_dialog_");
  SetUserInterface(&ui);
  EXPECT_FALSE(LinkConnected);
  ASSERT_EQ(main.size(), 1u);
  ASSERT_EQ(dialog.size(), 2u);
  EXPECT_NE(dialog[0].text.find("Could not find the preferred Quellon S/N of ZZZ9"), std::string::npos)
      << dialog[0].text;
  EXPECT_NE(dialog[1].text.find("Could not find a valid Quellon."), std::string::npos) << dialog[1].text;
  std::vector<Seen> all = main;
  all.insert(all.end(), dialog.begin(), dialog.end());
  // Each frame centred over the frame of the window it belongs to, to a pixel or two (rounding).
  for (const Seen& s : all) {
    SCOPED_TRACE(s.text.substr(0, s.text.find('\n')));
    std::printf("box %s over %s\n", RectText(s.box).c_str(), RectText(s.over).c_str());
    const QPoint off = s.box.center() - s.over.center();
    EXPECT_LE(std::abs(off.x()), 2) << "box " << RectText(s.box) << " over " << RectText(s.over);
    EXPECT_LE(std::abs(off.y()), 2) << "box " << RectText(s.box) << " over " << RectText(s.over);
  }
}

}  // namespace
