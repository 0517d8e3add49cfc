#include "gui/bindings/pages.h"

#include <QTabWidget>

namespace tqv {

void PagesBinding::Bind() {
    auto* t = qobject_cast<QTabWidget*>(Object());
    if (!t) return;
    // Hiding or showing a tab moves the current page too: only the operator's choice
    // reaches the model.
    Connect(t, &QTabWidget::currentChanged, [this](int i) {
        if (Pushing()) return;
        Of().active = i;
        OperatorActed();
    });
}

// Compared with the widget itself, not with the last push: the page on top moves when a
// tab is hidden, behind the model's back.
void PagesBinding::PushOwn(QWidget& w) {
    const Pages& p = Of();
    auto* t = WidgetAs<QTabWidget>(w);
    if (!t || t->currentIndex() == p.active) return;
    Block();
    t->setCurrentIndex(p.active);
}

} // namespace tqv
