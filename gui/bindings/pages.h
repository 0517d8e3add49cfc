#pragma once
// A QTabWidget: active -> the current page; the operator's choice of a page -> active.
// Pushed after every other control, so that hiding a page cannot overrule the model.

#include "gui/bindings/binding.h"

namespace tqv {

class PagesBinding : public BindingOf<Pages> {
public:
    using BindingOf::BindingOf;
    void Bind() override;
    bool PushesLast() const override { return true; }

protected:
    void PushOwn(QWidget& w) override;
};

} // namespace tqv
