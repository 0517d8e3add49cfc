#pragma once
// One binding per model control: the mirror of that control on its widget, in both
// directions. A control kind has one binding class, in a file of its own under
// gui/bindings/, that knows the kind's fields and the widgets it may stand on; the
// binder (gui/binder.h) only finds the widget, makes the binding through MakeBinding
// and decides when to push.
//
// What every kind shares (visible, enabled, caption and hint, on an action, a menu or a
// plain widget) is pushed here; a kind adds its own fields in PushOwn, or replaces Push
// where its widget is not where the shared state goes (a tab page, the window).

#include "core/controls.h"

#include <QObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>

class QAction;
class QMenu;
class QWidget;

namespace tqv {

class ControlBinding;

// What a binding needs of the binder that owns it.
class BindingHost {
public:
    // The context of the widgets' connections: they end with the binder.
    virtual QObject* Receiver() = 0;
    // The operator changed the model through a widget and its handler has run: the set
    // is touched and pushed again, since handlers change other controls.
    virtual void OperatorActed() = 0;
    // True while the binder pushes: a widget's change signal is then the binder's own
    // doing, not the operator's.
    virtual bool Pushing() const = 0;
    // True while the binder pushes on a timer tick rather than for an action or a call:
    // a binding may then hold back a change that would only repaint the same picture
    // again a moment later, and asks for the push it left with PushAgainAfter.
    virtual bool Paced() const { return false; }
    // Pushes binding once more after ms, whether or not its set was touched.
    virtual void PushAgainAfter(ControlBinding& binding, int ms) {
        (void)binding;
        (void)ms;
    }

protected:
    ~BindingHost() = default;
};

// Updates `last` and says whether the widget needs the value.
template <class T> bool Changed(std::optional<T>& last, const T& now) {
    if (last && *last == now) return false;
    last = now;
    return true;
}

class ControlBinding {
public:
    ControlBinding(Control& control, QObject* object, BindingHost& host);
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;
    virtual ~ControlBinding() = default;

    Control& Model() const { return control_; }
    // Null once the widget is gone.
    QObject* Object() const { return object_; }

    // Connects the widget's signals to the model; once, before the first push.
    virtual void Bind() {}
    // Model -> widget, touching only what differs from what was pushed last, with the
    // widget's signals blocked. A tick pushes every control of a shown window, nearly
    // all of them unchanged, so the blocking waits for the first change (Changed below).
    virtual void Push();
    // Page controls are pushed after everything else: hiding the page on top moves the
    // current page, and the model's choice must win over that.
    virtual bool PushesLast() const { return false; }

protected:
    // The kind's own fields on a plain widget, after the shared state.
    virtual void PushOwn(QWidget&) {}

    void PushShared(QAction& action);
    void PushShared(QMenu& menu);
    void PushShared(QWidget& widget);

    // As tqv::Changed; within the base Push it first blocks the widget's signals, before
    // the change it reports is made.
    template <class T> bool Changed(std::optional<T>& last, const T& now) {
        if (!tqv::Changed(last, now)) return false;
        if (blockLazily_) Block();
        return true;
    }
    // Blocks the widget's signals for the rest of the base Push, for a change made
    // without Changed.
    void Block() {
        if (blockLazily_ && !blocker_) blocker_.emplace(object_.data());
    }

    template <class Sender, class Signal, class Slot>
    void Connect(Sender* sender, Signal signal, Slot&& slot) {
        QObject::connect(sender, signal, host_.Receiver(), std::forward<Slot>(slot));
    }
    void OperatorActed() { host_.OperatorActed(); }
    bool Pushing() const { return host_.Pushing(); }
    bool Paced() const { return host_.Paced(); }
    void PushAgainAfter(int ms) { host_.PushAgainAfter(*this, ms); }

    // The widget as the class the kind stands on, or null. A binding's object never
    // changes, and a tick pushes every binding of a shown window, so the cast is made
    // once rather than on every push.
    template <class W> W* WidgetAs(QWidget& w) {
        if (castClass_ != &W::staticMetaObject) {
            castClass_ = &W::staticMetaObject;
            cast_ = qobject_cast<W*>(&w);
        }
        return static_cast<W*>(cast_);
    }

    // The shared state as pushed last; empty until the first push.
    std::optional<bool> visible_, enabled_;
    std::optional<std::string> caption_, hint_;

private:
    enum class Target { Action, Menu, Widget, Other };
    static Target TargetOf(QObject* object);

    Control& control_;
    QPointer<QObject> object_;
    BindingHost& host_;
    Target target_;
    bool blockLazily_ = false;
    std::optional<QSignalBlocker> blocker_;
    const QMetaObject* castClass_ = nullptr;
    QObject* cast_ = nullptr;
};

// The binding of one kind's model struct: gives the kind's fields by their type.
template <class M> class BindingOf : public ControlBinding {
public:
    using ModelType = M;
    BindingOf(M& model, QObject* object, BindingHost& host) : ControlBinding(model, object, host) {}

protected:
    M& Of() const { return static_cast<M&>(Model()); }
};

// The binding for control's kind on object; null only when the kind's binding class
// does not take the control's model struct (a registration fault the tests catch).
std::unique_ptr<ControlBinding> MakeBinding(Control& control, QObject* object, BindingHost& host);

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}


} // namespace tqv
