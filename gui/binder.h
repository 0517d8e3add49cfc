#pragma once
// The mirror between a window's model (a tqv::ControlSet, core/controls.h) and its Qt
// widgets. The logic only ever changes the model; the binder makes the widgets show it
// (Sync) and turns the operator's actions on the widgets into the model's own events.
//
// Each model control is found by objectName under the window (widgets first, then
// QActions and other objects) and gets the binding of its kind (gui/bindings/, one class
// per kind, each saying which widgets it stands on and what it mirrors). A control whose
// object is of another widget class than its kind expects keeps the shared state only
// (visible, enabled, caption, hint).
//
// Pushing blocks the widget's signals and touches a widget only where the model differs
// from what was pushed last, so it never fights the operator's typing. A Sync does
// nothing at all while the set's revision (ControlSet::Revision) is the one it pushed
// last: the logic writes the fields directly, and whoever calls into it touches the set
// afterwards. The binder does so after every operator action on its widgets and then
// pushes again (handlers change other controls), through afterAction when one is set,
// so an application with several windows can refresh all of them: a handler of one
// window may change another window's model. A timer tick runs syncChanged, which pushes
// only what moved and costs next to nothing when nothing did. A window is also pushed as
// it is shown, so a tick may leave the windows that are not shown alone.

#include "core/controls.h"
#include "gui/bindings/binding.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tqv {

class Binder : public QObject, private BindingHost {
    Q_OBJECT
public:
    // Binds every control of set that has a same-named object under window. The set
    // and the window must outlive the binder.
    Binder(ControlSet& set, QWidget* window, QObject* parent = nullptr);
    ~Binder() override;

    // Model -> widgets, for everything that changed since the last push; nothing when
    // the set has not been touched since then. Paced: the push of a timer tick, which
    // may leave a gauge's step for a later push (gui/bindings/gauge.h).
    enum class Pace { AtOnce, Paced };
    void Sync(Pace pace = Pace::AtOnce);

    // Runs after each operator action, the set already touched; when empty the binder
    // syncs itself.
    std::function<void()> afterAction;
    // What a timer tick of the window runs: the application's sync of every window whose
    // model moved; when empty the binder syncs itself.
    std::function<void()> syncChanged;
    // True while ticks are coming that push this window: a step a gauge held back then
    // waits for the next of them rather than for a timer of its own.
    std::function<bool()> ticksComing;

    ControlSet& Set() { return set_; }
    QWidget* Window() const { return window_; }
    bool WindowShown() const;

    // The names of the model's controls that have no widget: a layout fault to report
    // in tests.
    std::vector<const char*> Unbound() const;

private:
    void BindControl(Control& c);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QObject* Receiver() override { return this; }
    void OperatorActed() override;
    bool Pushing() const override { return pushing_; }
    bool Paced() const override { return pushing_ && pace_ == Pace::Paced; }
    void PushAgainAfter(ControlBinding& binding, int ms) override;
    void PushAgain();

    ControlSet& set_;
    QPointer<QWidget> window_;
    std::vector<std::unique_ptr<ControlBinding>> bindings_;
    std::vector<const char*> unbound_;
    bool pushing_ = false;
    Pace pace_ = Pace::AtOnce;
    bool againPending_ = false;
    bool againOnNextSync_ = false; // a binding waits for the next Sync, touched or not
    std::vector<ControlBinding*> again_; // the bindings that asked to be pushed again
    std::optional<uint64_t> pushedRevision_; // empty until the first push
};

} // namespace tqv
