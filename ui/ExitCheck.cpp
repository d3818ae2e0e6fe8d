#include "ExitCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The widget whose exit check failed and to which the focus is on its way back, and the
// request that sent it there (a later request takes its place).
QPointer<QWidget> gRefocusTarget;
unsigned gRefocusRequest = 0;
// Exit checks running: the focus moves a check makes (its box, the focus put back at once) are
// not the operator leaving a field.
int gChecksRunning = 0;

class ExitCheckFilter : public QObject {
 public:
  ExitCheckFilter(QWidget* widget, std::function<void()> onExit)
      : QObject(widget), onExit_(std::move(onExit)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && gChecksRunning == 0) {
      auto* fe = static_cast<QFocusEvent*>(event);
      // A window that is no longer shown (closed, or being destroyed with its edits) has no
      // operator leaving a field.
      const QWidget* window = static_cast<QWidget*>(watched)->window();
      // While the focus goes back to a failed widget, another widget loses it only in passing:
      // the operator never left it. Its check would show a box of its own and send the focus
      // back to itself, so that two failing widgets would pass the focus to and fro for ever.
      const bool passing = gRefocusTarget && gRefocusTarget != watched;
      if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason &&
          window->isVisible() && !passing) {
        struct Running {
          Running() { ++gChecksRunning; }
          ~Running() { --gChecksRunning; }
        } running;
        onExit_();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onExit_;
};

}  // namespace

void InstallExitCheck(QWidget* widget, std::function<void()> onExit) {
  widget->installEventFilter(new ExitCheckFilter(widget, std::move(onExit)));
}

void RefocusLater(QWidget* widget) {
  QPointer<QWidget> w(widget);
  gRefocusTarget = widget;
  const unsigned request = ++gRefocusRequest;
  // Run by the application, so that the guard ends even when the widget is gone by then.
  QTimer::singleShot(0, QCoreApplication::instance(), [w, request] {
    if (w && w->isEnabled() && w->isVisible()) w->setFocus(Qt::OtherFocusReason);
    // The focus is back, or cannot go back: every widget checks its exit again.
    if (request == gRefocusRequest) gRefocusTarget = nullptr;
  });
}
