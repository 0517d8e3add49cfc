#pragma once
// A QProgressBar: maximum, progress and the colour of the bar.
//
// A bar's steps are painted by the next paint of the window, both channels' bars in one
// pass, not each at once on its own: a painted step repaints the pane and the tab page
// behind the bar as well. On a tick a step follows the last painted one no sooner than
// StepInterval, which is still four pictures a second (a stream's, on Timer2's ticks
// alone, every other tick); the bar's start, its end, a new maximum and a new colour go
// at once.

#include "gui/bindings/binding.h"

#include <chrono>

namespace tqv {

class GaugeBinding : public BindingOf<Gauge> {
public:
    using BindingOf::BindingOf;
    static constexpr std::chrono::milliseconds StepInterval{250};

protected:
    void PushOwn(QWidget& w) override;

private:
    std::optional<int> maximum_;
    std::optional<GaugeColor> color_;
    std::optional<std::chrono::steady_clock::time_point> stepped_;
};

} // namespace tqv
