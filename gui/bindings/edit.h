#pragma once
// A QLineEdit: text, placeholder, maximum length, read-only; the operator's typing sets
// the text and runs the model's onChange; a focus request moves the keyboard focus once.

#include "gui/bindings/binding.h"

namespace tqv {

class EditBinding : public BindingOf<Edit> {
public:
    using BindingOf::BindingOf;
    void Bind() override;

protected:
    void PushOwn(QWidget& w) override;

private:
    std::optional<bool> readOnly_;
    std::optional<std::string> text_, placeholder_;
    std::optional<int> maxLength_;
};

} // namespace tqv
