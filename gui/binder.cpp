#include "gui/binder.h"

#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tqv {

namespace {

// Secondary windows are children of the main window and reuse some names (Label1), so
// only a widget of this very window counts (a menu, a window of its own, does).
QWidget* OwnWidget(QWidget* window, const QString& name) {
    for (QWidget* w : window->findChildren<QWidget*>(name)) {
        QWidget* p = w->parentWidget();
        while (p && p != window && !p->isWindow())
            p = p->parentWidget();
        if (p == window) return w;
    }
    return nullptr;
}

} // namespace

Binder::Binder(ControlSet& set, QWidget* window, QObject* parent)
    : QObject(parent), set_(set), window_(window) {
    for (Control* c : set_.Controls())
        BindControl(*c);
    Sync();
    window_->installEventFilter(this);
}

bool Binder::eventFilter(QObject* watched, QEvent* event) {
    // Before the window paints: what moved while it was away is in its first frame.
    if (watched == window_ && event->type() == QEvent::Show) Sync();
    return QObject::eventFilter(watched, event);
}

Binder::~Binder() = default;

bool Binder::WindowShown() const {
    return window_ && window_->isVisible();
}

std::vector<const char*> Binder::Unbound() const {
    return unbound_;
}

void Binder::OperatorActed() {
    set_.Touch();
    if (afterAction)
        afterAction();
    else
        Sync();
}

void Binder::BindControl(Control& c) {
    QObject* obj = nullptr;
    const QString name = QString::fromLatin1(c.name);
    if (window_->objectName() == name)
        obj = window_;
    else if (QWidget* w = OwnWidget(window_, name))
        obj = w;
    else if (auto* a = window_->findChild<QAction*>(name))
        obj = a;
    std::unique_ptr<ControlBinding> b = obj ? MakeBinding(c, obj, *this) : nullptr;
    if (!b) {
        unbound_.push_back(c.name);
        return;
    }
    b->Bind();
    bindings_.push_back(std::move(b));
}

void Binder::Sync(Pace pace) {
    if (!window_ || pushing_) return;
    // Taken before pushing: a dialog's listeners, told that it ended, may touch the set
    // again, and that change is pushed on the next Sync.
    const uint64_t revision = set_.Revision();
    if (pushedRevision_ == revision && !againOnNextSync_) return;
    againOnNextSync_ = false;
    pushing_ = true;
    pace_ = pace;
    for (bool last : {false, true})
        for (auto& b : bindings_)
            if (b->Object() && b->PushesLast() == last) b->Push();
    // A binding that waits for the next Sync has set againOnNextSync_ meanwhile.
    pushedRevision_ = revision;
    pushing_ = false;
}

void Binder::PushAgainAfter(ControlBinding& binding, int ms) {
    // A tick comes anyway: a timer would only wake the program once more before it.
    if (pushing_ && ticksComing && ticksComing()) {
        againOnNextSync_ = true;
        return;
    }
    if (std::find(again_.begin(), again_.end(), &binding) == again_.end()) again_.push_back(&binding);
    if (againPending_) return;
    againPending_ = true;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this] {
        againPending_ = false;
        PushAgain();
    });
}

// Only the bindings that held a step back: the rest of the window is as the last push
// left it, or touched and pushed by the next tick anyway.
void Binder::PushAgain() {
    std::vector<ControlBinding*> asked;
    asked.swap(again_);
    if (!window_) return;
    if (pushing_) {
        // Within a push of its own (a dialog's nested loop): the next Sync pushes all.
        pushedRevision_.reset();
        return;
    }
    pushing_ = true;
    pace_ = Pace::Paced;
    for (ControlBinding* b : asked)
        if (b->Object()) b->Push();
    pushing_ = false;
}

} // namespace tqv
