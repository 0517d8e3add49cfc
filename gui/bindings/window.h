#pragma once
// The window itself: caption -> window title; a close request from the logic ends the
// dialog (QDialog::done, Accepted for Result::Ok) or closes the window, once.

#include "gui/bindings/binding.h"

namespace tqv {

class WindowBinding : public BindingOf<Window> {
public:
    using BindingOf::BindingOf;
    void Push() override;
};

} // namespace tqv
