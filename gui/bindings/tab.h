#pragma once
// The page QWidget of a QTabWidget: the shared state goes to its tab, not to the page
// (caption -> tab text, visible -> setTabVisible, enabled -> setTabEnabled).

#include "gui/bindings/binding.h"

namespace tqv {

class TabBinding : public BindingOf<Tab> {
public:
    using BindingOf::BindingOf;
    void Push() override;
};

} // namespace tqv
