#include "gui/bindings/binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidget>

namespace tqv {

ControlBinding::ControlBinding(Control& control, QObject* object, BindingHost& host)
    : control_(control), object_(object), host_(host) {}

void ControlBinding::Push() {
    QObject* obj = object_;
    if (!obj) return;
    const QSignalBlocker block(obj);
    if (auto* a = qobject_cast<QAction*>(obj)) {
        PushShared(*a);
        return;
    }
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return;
    if (auto* m = qobject_cast<QMenu*>(w)) {
        PushShared(*m);
        return;
    }
    PushShared(*w);
    PushOwn(*w);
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
    if (Changed(visible_, c.visible)) m.menuAction()->setVisible(c.visible);
    if (Changed(enabled_, c.enabled)) m.menuAction()->setEnabled(c.enabled);
    if (Changed(caption_, c.caption)) m.setTitle(Q(c.caption));
}

void ControlBinding::PushShared(QWidget& w) {
    const Control& c = control_;
    if (Changed(visible_, c.visible)) w.setVisible(c.visible);
    if (Changed(enabled_, c.enabled)) w.setEnabled(c.enabled);
    if (Changed(hint_, c.hint)) w.setToolTip(Q(c.hint));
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
