#include "gui/bindings/tab.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTabWidget>

namespace tqv {

namespace {

QTabWidget* TabWidgetOf(QWidget* page) {
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* t = qobject_cast<QTabWidget*>(p)) return t;
    return nullptr;
}

} // namespace

void TabBinding::Push() {
    QObject* obj = Object();
    if (!obj) return;
    // Nearly every push finds the tab as it was; finding its index and blocking the
    // signals would cost more than the comparison.
    const Tab& now = Of();
    const auto same = [](const auto& last, const auto& value) { return last && *last == value; };
    if (same(visible_, now.visible) && same(enabled_, now.enabled) && same(caption_, now.caption) &&
        same(hint_, now.hint))
        return;
    const QSignalBlocker block(obj);
    if (auto* a = qobject_cast<QAction*>(obj)) {
        PushShared(*a);
        return;
    }
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return;
    QTabWidget* tabs = TabWidgetOf(w);
    if (!tabs) return;
    const int i = tabs->indexOf(w);
    if (i < 0) return;
    const Tab& c = Of();
    const QSignalBlocker blockTabs(tabs);
    if (Changed(visible_, c.visible)) tabs->setTabVisible(i, c.visible);
    if (Changed(enabled_, c.enabled)) tabs->setTabEnabled(i, c.enabled);
    if (Changed(caption_, c.caption)) tabs->setTabText(i, Q(c.caption));
    if (Changed(hint_, c.hint)) tabs->setTabToolTip(i, Q(c.hint));
}

} // namespace tqv
