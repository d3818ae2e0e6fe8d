// The border icons of every form as the program asks the window manager for them: no minimize or
// maximize box on any dialog, a close box only on the forms with a system menu (summary, pressure,
// target, rename and report windows), none on the others (About box, record browser, test note,
// ...). Checked on the real X window: the window flags, the Motif hints that window managers
// draw the buttons from, and the actions the window manager allows (a dialog border is not
// resized, so not maximized).
#include <gtest/gtest.h>

#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "AbosPres.h"
#include "About.h"
#include "BurstDat.h"
#include "DataDir.h"
#include "DiagMsg.h"
#include "DragTbl.h"
#include "FileConvert.h"
#include "LoadOptn.h"
#include "MainFormFixture.h"
#include "NameList.h"
#include "Pressure.h"
#include "RenameTests.h"
#include "RptCtrl.h"
#include "ShowSmry.h"
#include "Target.h"
#include "TestNote.h"
#include "WetBulb.h"
#include "WindowManagerSupport.h"

namespace {

// The Motif window manager hints: which fields are given, the functions and the decorations.
struct MotifHints {
  bool found = false;
  unsigned flags = 0, functions = 0, decorations = 0;
};
constexpr unsigned kMwmHintsFunctions = 1;
constexpr unsigned kMwmFuncAll = 1, kMwmFuncResize = 2, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16,
                   kMwmFuncClose = 32;

// A property of the window as the X server holds it, through openbox's own property tool.
QString Property(QWidget* w, const char* name) {
  QProcess p;
  p.start(QStringLiteral("obxprop"),
          {QStringLiteral("--id"), QString::number(w->winId()), QString::fromLatin1(name)});
  p.waitForFinished(10000);
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

MotifHints HintsOf(QWidget* w) {
  MotifHints h;
  const QString text = Property(w, "_MOTIF_WM_HINTS");
  const int eq = text.indexOf('=');
  if (eq < 0) return h;
  const QStringList fields = text.mid(eq + 1).split(',', Qt::SkipEmptyParts);
  if (fields.size() < 3) return h;
  bool ok[3];
  h.flags = fields[0].trimmed().toUInt(&ok[0], 0);
  h.functions = fields[1].trimmed().toUInt(&ok[1], 0);
  h.decorations = fields[2].trimmed().toUInt(&ok[2], 0);
  h.found = ok[0] && ok[1] && ok[2];
  return h;
}

struct Form {
  const char* name;
  std::function<std::unique_ptr<QWidget>(QWidget*)> make;
  bool closeBox;
};

template <class T>
std::function<std::unique_ptr<QWidget>(QWidget*)> Make() {
  return [](QWidget* parent) { return std::make_unique<T>(parent); };
}

class WindowManagerBorderIconsTest : public MainFormTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINDOW_MANAGER();
    MainFormTest::SetUp();
    CopySettings();
  }
};

TEST_F(WindowManagerBorderIconsTest, EveryFormShowsTheBorderIconsOfItsKind) {
  Start();
  // The report window waits for its title: without a request it would close itself 250 ms after
  // it is shown, on a loaded machine before the window manager has framed it.
  TitleRequest = true;
  const Form forms[] = {
      {"About box", Make<TFormAbout>(), false},
      {"test note", Make<TFormTestNote>(), false},
      {"load labels", Make<TFormLoadOptions>(), false},
      {"record browser", Make<TDataDirForm>(), false},
      {"summary window", Make<TFormShowSmry>(), true},
      {"pressure window", Make<TFormPress>(), true},
      {"target window", Make<TFormTarget>(), true},
      {"rename dialog", Make<TFormRename>(), true},
      {"name list", Make<TFormNameList>(), false},
      {"shot diagnosis", Make<TFormDiagMsg>(), false},
      {"burst dialog", Make<TFormBurstDat>(), false},
      {"old file conversion", Make<TfrmFileConvert>(), false},
      {"drag table dialog", Make<TFormDragTbl>(), false},
      {"relative pressure calculator", Make<TFormAbsoPres>(), false},
      {"humidity calculator", Make<TFormWetBulb>(), false},
      {"report window", Make<TFormRptCtrl>(), true},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<QWidget> w = f.make(form.get());
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), f.closeBox);
    w->show();
    ASSERT_NO_FATAL_FAILURE(WaitFramed(w.get()));
    const MotifHints h = HintsOf(w.get());
    ASSERT_TRUE(h.found) << Property(w.get(), "_MOTIF_WM_HINTS").toStdString();
    // The functions are given (without them every function and so every box is allowed).
    EXPECT_TRUE(h.flags & kMwmHintsFunctions);
    EXPECT_FALSE(h.functions & (kMwmFuncAll | kMwmFuncMinimize | kMwmFuncMaximize)) << h.functions;
    EXPECT_EQ(bool(h.functions & kMwmFuncClose), f.closeBox) << h.functions;
    // A dialog border: the window manager neither resizes nor maximizes it.
    const QString actions = Property(w.get(), "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << actions.toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE"))) << actions.toStdString();
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    const QRect frame = FrameOf(w.get());
    SaveSnapshot(
        w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage(),
        QStringLiteral("windowmanager_border_%1").arg(QString::fromLatin1(f.name).replace(' ', '_')));
    w->hide();
  }
}

}  // namespace
