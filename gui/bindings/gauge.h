#pragma once
// A QProgressBar: maximum, progress and the colour of the bar.

#include "gui/bindings/binding.h"

namespace tqv {

class GaugeBinding : public BindingOf<Gauge> {
public:
    using BindingOf::BindingOf;

protected:
    void PushOwn(QWidget& w) override;

private:
    std::optional<int> progress_, maximum_;
    std::optional<GaugeColor> color_;
};

} // namespace tqv
