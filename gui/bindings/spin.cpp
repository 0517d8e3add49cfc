#include "gui/bindings/spin.h"

#include <QSpinBox>

namespace tqv {

void SpinBinding::Bind() {
    auto* sp = qobject_cast<QSpinBox*>(Object());
    if (!sp) return;
    // valueChanged also follows a new range, which the binder sets: only the operator's
    // changes reach the model.
    Connect(sp, &QSpinBox::valueChanged, [this](int v) {
        if (Pushing()) return;
        Spin& spin = Of();
        spin.value = v;
        value_ = v;
        if (spin.onChange) spin.onChange();
        OperatorActed();
    });
}

void SpinBinding::PushOwn(QWidget& w) {
    const Spin& s = Of();
    auto* sp = WidgetAs<QSpinBox>(w);
    if (!sp) return;
    const bool minChanged = Changed(min_, s.min);
    if (Changed(max_, s.max) || minChanged) sp->setRange(s.min, s.max);
    if (Changed(step_, s.step)) sp->setSingleStep(s.step);
    if (Changed(value_, s.value)) sp->setValue(s.value);
}

} // namespace tqv
