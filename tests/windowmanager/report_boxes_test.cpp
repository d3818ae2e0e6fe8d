// The report preview's own box opens centred over the preview under a real window manager, as
// the program's other boxes open over their window: the question whether to replace a file the
// name with ".pdf" added finds. Where the windows lie is asked of the X server itself.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GuiTestSupport.h"
#include "ReportEngine.h"
#include "ReportQtOutput.h"
#include "TempFolder.h"
#include "WindowManagerSupport.h"

namespace {

TEST(WindowManagerReportBoxes, ThePreviewsReplaceQuestionOpensCentredOverThePreview) {
  SKIP_WITHOUT_WINDOW_MANAGER();
  UseQtReportOutput();
  TempFolder tmp;
  WriteFileBytes(tmp / "kept.pdf", "old");
  ReportSystem rs;
  rs.DefaultDest = ReportDestination::Preview;
  rs.OnNewPage = [](ReportCanvas& c) {
    c.SetFont("Arial", 12);
    c.SetLinePos(1);
    c.PrintLn("Page 1");
  };
  std::string text;
  QRect box, over;
  WhenModalShown([&](QWidget* preview) {
    WaitFramed(preview);
    WhenModalShown([&](QWidget* files) {
      auto* fd = qobject_cast<QFileDialog*>(files);
      ASSERT_NE(fd, nullptr);
      fd->selectFile(QString::fromStdString(tmp / "kept"));
      WhenModalShown([&](QWidget* shown) {
        auto* mb = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(mb, nullptr);
        WaitFramed(mb);
        text = mb->text().toStdString();
        box = FrameOnScreen(mb);
        over = FrameOnScreen(preview);
        SaveSnapshot(mb->screen()->grabWindow(0).toImage(), "windowmanager_box_over_report_preview");
        mb->button(QMessageBox::No)->click();
      });
      static_cast<QDialog*>(fd)->accept();
    });
    QTest::mouseClick(Child<QToolButton>(preview, "bbnSave"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(preview, "bbnClose"), Qt::LeftButton);
  });
  EXPECT_EQ(rs.Execute().status, ReportRunResult::Done);
  EXPECT_EQ(text, "kept.pdf already exists.\nDo you want to replace it?");
  EXPECT_EQ(ReadFileBytes(tmp / "kept.pdf"), "old");
  // The box's frame centred over the preview's frame, to a pixel or two (rounding).
  std::printf("box %s over %s\n", RectText(box).c_str(), RectText(over).c_str());
  ASSERT_FALSE(box.isEmpty());
  const QPoint off = box.center() - over.center();
  EXPECT_LE(std::abs(off.x()), 2) << "box " << RectText(box) << " over " << RectText(over);
  EXPECT_LE(std::abs(off.y()), 2) << "box " << RectText(box) << " over " << RectText(over);
}

}  // namespace
