#include "gui/bindings/check.h"

#include <QAbstractButton>

namespace tqv {

void CheckBinding::Bind() {
    auto* cb = qobject_cast<QAbstractButton*>(Object());
    if (!cb) return;
    Connect(cb, &QAbstractButton::clicked, [this](bool on) {
        Check& chk = Of();
        chk.checked = on;
        checked_ = on;
        if (chk.onClick) chk.onClick();
        OperatorActed();
    });
}

void CheckBinding::PushOwn(QWidget& w) {
    const Check& ch = Of();
    auto* ab = WidgetAs<QAbstractButton>(w);
    if (!ab || !Changed(checked_, ch.checked)) return;
    // An auto-exclusive radio button refuses to be unchecked while it is its siblings'
    // checked one; the model's own rule decides, so it is lifted for the moment of the
    // change.
    if (!ch.checked && ab->autoExclusive()) {
        ab->setAutoExclusive(false);
        ab->setChecked(false);
        ab->setAutoExclusive(true);
    } else {
        ab->setChecked(ch.checked);
    }
}

} // namespace tqv
