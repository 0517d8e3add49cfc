#pragma once
// A push or tool button, or a menu entry (QAction): a click or a trigger runs the
// model's Click(). The caption and hint are the shared state.

#include "gui/bindings/binding.h"

namespace tqv {

class ButtonBinding : public BindingOf<Button> {
public:
    using BindingOf::BindingOf;
    void Bind() override;
};

} // namespace tqv
