/*
 * Carries the state all control kinds share from the model to an action, a menu or a plain widget.
 * The constructor sorts the object into a target once, and Push switches on it to pick the
 * matching PushShared; only a plain widget goes on to PushOwn. A setter runs only when Changed
 * finds a value unlike the one pushed last.
 */
#include "gui/bindings/binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace tqv {

ControlBinding::ControlBinding(Control& control, QObject* object, BindingHost& host)
    : control_(control), object_(object), host_(host), target_(TargetOf(object)) {}

ControlBinding::Target ControlBinding::TargetOf(QObject* object) {
    if (qobject_cast<QAction*>(object)) return Target::Action;
    if (qobject_cast<QMenu*>(object)) return Target::Menu;
    if (qobject_cast<QWidget*>(object)) return Target::Widget;
    return Target::Other;
}

void ControlBinding::Push() {
    QObject* obj = object_;
    if (!obj) return;
    blockLazily_ = true;
    // Ends the blocking on every way out, an exception included; a blocker left behind would keep
    // the operator's actions from the model.
    struct Unblock {
        ControlBinding& b;
        ~Unblock() {
            b.blocker_.reset();
            b.blockLazily_ = false;
        }
    } unblock{*this};
    switch (target_) {
    case Target::Action:
        PushShared(*static_cast<QAction*>(obj));
        break;
    case Target::Menu:
        PushShared(*static_cast<QMenu*>(obj));
        break;
    case Target::Widget: {
        auto& w = *static_cast<QWidget*>(obj);
        PushShared(w);
        PushOwn(w);
        break;
    }
    case Target::Other:
        break;
    }
}

void ControlBinding::PushShared(QAction& a) {
    const Control& c = control_;
    if (Changed(visible_, c.visible)) a.setVisible(c.visible);
    if (Changed(enabled_, c.enabled)) a.setEnabled(c.enabled);
    if (Changed(caption_, c.caption)) a.setText(Q(c.caption));
    if (Changed(hint_, c.hint)) a.setToolTip(Q(c.hint));
}

// A menu stands in its menu bar through its menu action.
void ControlBinding::PushShared(QMenu& m) {
    const Control& c = control_;
    // Calling setVisible(true) on the menu itself would pop it up.
    if (Changed(visible_, c.visible)) m.menuAction()->setVisible(c.visible);
    if (Changed(enabled_, c.enabled)) m.menuAction()->setEnabled(c.enabled);
    if (Changed(caption_, c.caption)) m.setTitle(Q(c.caption));
}

void ControlBinding::PushShared(QWidget& w) {
    const Control& c = control_;
    if (Changed(visible_, c.visible)) w.setVisible(c.visible);
    if (Changed(enabled_, c.enabled)) w.setEnabled(c.enabled);
    if (Changed(hint_, c.hint)) w.setToolTip(Q(c.hint));
    // Changed records the caption even when the widget is none of these three classes, so the
    // casts wait for the next new caption.
    if (Changed(caption_, c.caption)) {
        if (auto* ab = qobject_cast<QAbstractButton*>(&w))
            ab->setText(Q(c.caption));
        else if (auto* l = qobject_cast<QLabel*>(&w))
            l->setText(Q(c.caption));
        else if (auto* g = qobject_cast<QGroupBox*>(&w))
            g->setTitle(Q(c.caption));
    }
}

} // namespace tqv
