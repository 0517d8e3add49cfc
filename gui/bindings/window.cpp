#include "gui/bindings/window.h"

#include <QDialog>
#include <QWidget>

namespace tqv {

// Not under a signal blocker: ending a dialog must still tell its listeners.
void WindowBinding::Push() {
    Window& win = Of();
    auto* w = qobject_cast<QWidget*>(Object());
    if (!w) return;
    if (Changed(caption_, win.caption)) w->setWindowTitle(Q(win.caption));
    if (Changed(enabled_, win.enabled)) w->setEnabled(win.enabled);
    if (!win.closeRequested) return;
    win.closeRequested = false;
    if (auto* d = qobject_cast<QDialog*>(w))
        d->done(win.result == Window::Result::Ok ? QDialog::Accepted : QDialog::Rejected);
    else
        w->close();
}

} // namespace tqv
