// Helpers of the GUI tests: children by objectName, snapshots for a person to look at, acting on
// a modal window once it is shown, waiting for a condition while the events run, and a scripted
// user interface whose boxes are scripted while the main-window hooks still reach the real window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ScriptedUserInterface.h"

// The child of that objectName and type; fails the test when there is none.
template <class T>
T* Child(QObject* parent, const char* name) {
  T* c = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  EXPECT_NE(c, nullptr) << "no child " << name;
  return c;
}

// Writes the widget as build/snapshots/<name>.png; returns the path.
inline QString SaveSnapshot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(QUELLON_SNAPSHOT_DIR));
  QString path = QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/" + name + ".png";
  if (w) w->grab().save(path);
  return path;
}

inline QString SaveSnapshot(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(QUELLON_SNAPSHOT_DIR));
  QString path = QStringLiteral(QUELLON_SNAPSHOT_DIR) + "/" + name + ".png";
  image.save(path);
  return path;
}

// How long a GUI test waits at most for what it must see. A wait ends as soon as its condition
// holds, so a passing test takes no longer for it; the deadline only has to hold on a slow, loaded
// machine, where a window manager or a step of the program can take seconds.
inline constexpr int kGuiDeadlineMs = 60000;

// Runs `act` on the next modal window that opens (other than the one active now), from inside its
// event loop. Gives up after `timeoutMs`, failing the test.
inline void WhenModalShown(std::function<void(QWidget*)> act, int timeoutMs = kGuiDeadlineMs) {
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  // The poll refers to itself weakly; only the pending timer keeps it, so it is freed once it
  // has acted or given up.
  auto poll = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> self = poll;
  *poll = [=]() {
    QWidget* m = QApplication::activeModalWidget();
    if (m && m != before.data() && m->isVisible()) {
      act(m);
      return;
    }
    if (elapsed->elapsed() > timeoutMs) {
      ADD_FAILURE() << "no modal window opened";
      return;
    }
    if (auto next = self.lock()) QTimer::singleShot(5, [next] { (*next)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Pumps Qt's events until done() holds or ms milliseconds have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = kGuiDeadlineMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Until the events posted so far, and those they post in turn, have been handled (the input a
// window delivers once a wait is over has arrived, say).
inline bool WaitForPostedEvents() {
  bool done = false;
  QTimer::singleShot(0, [&done] { QTimer::singleShot(0, [&done] { done = true; }); });
  return WaitFor([&] { return done; });
}

// Boxes from a script (as ScriptedUserInterface), the event pump of Qt, and the main-window hooks
// passed on to `hooks` (the window under test) when it is set.
class GuiScriptedInterface : public ScriptedUserInterface {
 public:
  UserInterface* hooks = nullptr;

  void ProcessMessages() override {
    ScriptedUserInterface::ProcessMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  void SetLabelCaption(std::string_view label, std::string_view caption) override {
    ScriptedUserInterface::SetLabelCaption(label, caption);
    if (hooks) hooks->SetLabelCaption(label, caption);
  }
  void SetPressureFilterLists(const std::vector<FilterListItem>& items) override {
    ScriptedUserInterface::SetPressureFilterLists(items);
    if (hooks) hooks->SetPressureFilterLists(items);
  }
  std::string TestNameFieldText() override {
    return hooks ? hooks->TestNameFieldText() : ScriptedUserInterface::TestNameFieldText();
  }
  bool RunFileConverter(const std::string& file) override {
    converterRuns.push_back(file);
    return hooks ? hooks->RunFileConverter(file) : converterResult;
  }
};
