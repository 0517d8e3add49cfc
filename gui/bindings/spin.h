#pragma once
// A QSpinBox: value, minimum, maximum, step; a change by the operator sets the value and
// runs the model's onChange.

#include "gui/bindings/binding.h"

namespace tqv {

class SpinBinding : public BindingOf<Spin> {
public:
    using BindingOf::BindingOf;
    void Bind() override;

protected:
    void PushOwn(QWidget& w) override;

private:
    std::optional<int> value_, min_, max_, step_;
};

} // namespace tqv
