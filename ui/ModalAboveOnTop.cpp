#include "ModalAboveOnTop.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

// Whether the window system is told that the window stays on top (what the widget asks for is
// its window flags; this is what its native window has now).
bool NativeOnTop(QWidget* w) {
  QWindow* h = w->windowHandle();
  return h && (h->flags() & Qt::WindowStaysOnTopHint);
}
void SetNativeOnTop(QWidget* w, bool onTop) {
  if (QWindow* h = w->windowHandle()) h->setFlags(h->flags().setFlag(Qt::WindowStaysOnTopHint, onTop));
}

class ModalAboveOnTop : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && w->isWindow() && w->isModal() && WindowOnTopShown(w)) Above(w);
    if (event->type() == QEvent::WindowActivate) RaiseLowered(w);
    if (event->type() == QEvent::Hide) Restore(w);
    return false;
  }

 private:
  // The show event comes before the window is mapped: the window manager sees the modal window as
  // one that stays on top from its start. Within that layer a window manager orders the windows
  // as it likes (openbox leaves a new modal window below the windows on top that were there
  // first), so those step down to the normal layer while the modal window is shown.
  void Above(QWidget* modal) {
    if (!(modal->windowFlags() & Qt::WindowStaysOnTopHint)) {
      // Not setWindowFlags, which would make the window anew while it is being shown.
      modal->overrideWindowFlags(modal->windowFlags() | Qt::WindowStaysOnTopHint);
    }
    SetNativeOnTop(modal, true);
    Lowered lowered{modal, {}};
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (t == modal || !t->isVisible() || !NativeOnTop(t)) continue;
      SetNativeOnTop(t, false);
      lowered.windows.emplace_back(t);
    }
    if (!lowered.windows.empty()) lowered_.push_back(std::move(lowered));
  }
  // The modal window has come up (the window manager gave it the focus, raising the main window
  // with it): the windows that stepped down come above the other windows of the program again,
  // below the modal one.
  void RaiseLowered(QWidget* modal) {
    for (Lowered& l : lowered_)
      if (l.modal == modal)
        for (QPointer<QWidget>& t : l.windows)
          if (t && t->isVisible()) t->raise();
  }
  // The modal window is hidden (closed, or its dialog ended): what stepped down for it stays on
  // top again. A modal window freed while shown counts as hidden.
  void Restore(QWidget* modal) {
    for (auto it = lowered_.begin(); it != lowered_.end();) {
      if (it->modal && it->modal != modal) {
        ++it;
        continue;
      }
      for (QPointer<QWidget>& t : it->windows)
        if (t && (t->windowFlags() & Qt::WindowStaysOnTopHint)) SetNativeOnTop(t, true);
      it = lowered_.erase(it);
    }
  }

  struct Lowered {
    QPointer<QWidget> modal;
    std::vector<QPointer<QWidget>> windows;
  };
  std::vector<Lowered> lowered_;
};

}  // namespace

bool WindowOnTopShown(const QWidget* except) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != except && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
  return false;
}

void KeepModalWindowsAboveWindowsOnTop() {
  static ModalAboveOnTop* filter = nullptr;
  if (filter || !qApp) return;
  filter = new ModalAboveOnTop(qApp);
  qApp->installEventFilter(filter);
}
