#include "ExitCheck.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class ExitCheckFilter : public QObject {
 public:
  ExitCheckFilter(QWidget* widget, std::function<void()> onExit)
      : QObject(widget), onExit_(std::move(onExit)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && !running_) {
      auto* fe = static_cast<QFocusEvent*>(event);
      // A window that is no longer shown (closed, or being destroyed with its edits) has no
      // operator leaving a field.
      const QWidget* window = static_cast<QWidget*>(watched)->window();
      if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason &&
          window->isVisible()) {
        running_ = true;
        onExit_();
        running_ = false;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onExit_;
  bool running_ = false;
};

}  // namespace

void InstallExitCheck(QWidget* widget, std::function<void()> onExit) {
  widget->installEventFilter(new ExitCheckFilter(widget, std::move(onExit)));
}

void RefocusLater(QWidget* widget) {
  QPointer<QWidget> w(widget);
  QTimer::singleShot(0, widget, [w] {
    if (w && w->isEnabled() && w->isVisible()) w->setFocus(Qt::OtherFocusReason);
  });
}
