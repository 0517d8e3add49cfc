#pragma once
// A QCheckBox or QRadioButton: caption and checked; a click sets checked and runs the
// model's onClick. Radio buttons that are siblings are exclusive on the screen; the
// model writes the same rule in their onClick (checking one clears the other).

#include "gui/bindings/binding.h"

namespace tqv {

class CheckBinding : public BindingOf<Check> {
public:
    using BindingOf::BindingOf;
    void Bind() override;

protected:
    void PushOwn(QWidget& w) override;

private:
    std::optional<bool> checked_;
};

} // namespace tqv
