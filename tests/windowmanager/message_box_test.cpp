// A message box under a real window manager shows its whole caption in the title bar, however
// short its text: the title bar of the box as shown carries as much of the caption's ink as the
// same box made wide.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <map>

#include "QtUserInterface.h"
#include "WindowManagerSupport.h"

namespace {

// The title bar as the window manager drew it.
QImage TitleBar(QWidget* w) {
  const QRect frame = FrameOf(w);
  const int height = w->windowHandle()->frameMargins().top();
  return w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), height).toImage();
}

// The pixels of the title bar that are not its background: the caption's letters and the
// buttons' symbols. The background is the most common colour of each row (the bar's shading
// runs from top to bottom); the outer border column on each side is left out.
int Ink(const QImage& bar) {
  int ink = 0;
  for (int y = 0; y < bar.height(); ++y) {
    std::map<QRgb, int> count;
    for (int x = 1; x + 1 < bar.width(); ++x) ++count[bar.pixel(x, y)];
    const QRgb back = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first;
    for (int x = 1; x + 1 < bar.width(); ++x) {
      const QRgb p = bar.pixel(x, y);
      const int d = std::abs(qRed(p) - qRed(back)) + std::abs(qGreen(p) - qGreen(back)) +
                    std::abs(qBlue(p) - qBlue(back));
      if (d > 96) ++ink;
    }
  }
  return ink;
}

}  // namespace

TEST(WindowManagerMessageBox, AShortBoxShowsItsWholeCaption) {
  SKIP_WITHOUT_WINDOW_MANAGER();
  QtUserInterface ui;
  for (MsgKind kind : {MsgKind::Error, MsgKind::Warning, MsgKind::Information, MsgKind::Confirmation}) {
    const std::string caption = MessageCaption(kind).toStdString();
    SCOPED_TRACE(caption);
    int shown = -1, wide = -1;
    WhenModalShown([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      WaitFramed(box);
      shown = Ink(TitleBar(box));
      SaveSnapshot(TitleBar(box), QString::fromStdString("messagebox_title_" + caption));
      box->setFixedWidth(std::max(box->width(), 600));
      EXPECT_TRUE(WaitFor([&] { return FrameOf(box).width() > 600; }));
      WaitFramed(box);
      // The window manager redraws the wider title bar: its ink, once it stays the same for a
      // moment.
      QElapsedTimer steady;
      steady.start();
      wide = Ink(TitleBar(box));
      EXPECT_TRUE(WaitFor([&] {
        const int now = Ink(TitleBar(box));
        if (now != wide) {
          wide = now;
          steady.restart();
        }
        return wide > 0 && steady.elapsed() >= 300;
      }));
      box->button(QMessageBox::Ok)->click();
    });
    ui.ShowMessage("Done.", kind, MsgButtons::Ok);
    ASSERT_GT(wide, 0) << "no title bar drawn";
    EXPECT_EQ(shown, wide) << "the caption is cut in the title bar";
  }
}
