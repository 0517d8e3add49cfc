#include "gui/bindings/gauge.h"

#include <QProgressBar>

#include <algorithm>

namespace tqv {

namespace {

const char* GaugeStyle(GaugeColor c) {
    switch (c) {
    case GaugeColor::Blue:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#0000FF;}";
    case GaugeColor::Red:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#FF0000;}";
    case GaugeColor::Green:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#008000;}";
    }
    return "";
}

} // namespace

void GaugeBinding::PushOwn(QWidget& w) {
    const Gauge& g = Of();
    auto* pb = WidgetAs<QProgressBar>(w);
    if (!pb) return;
    const bool maximumChanged = Changed(maximum_, g.maximum);
    if (maximumChanged) pb->setMaximum(g.maximum > 0 ? g.maximum : 1);
    const bool colorChanged = Changed(color_, g.color);
    if (colorChanged) pb->setStyleSheet(QString::fromLatin1(GaugeStyle(g.color)));
    // A new maximum may make room for progress that the old one cut.
    const int value = std::clamp(g.progress, 0, pb->maximum());
    if (value == pb->value()) return;
    const auto now = std::chrono::steady_clock::now();
    const bool atOnce = !Paced() || !stepped_ || value == 0 || value == pb->maximum() || maximumChanged ||
                        colorChanged || now - *stepped_ >= StepInterval;
    if (!atOnce) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(StepInterval - (now - *stepped_));
        PushAgainAfter(static_cast<int>(wait.count()));
        return;
    }
    stepped_ = now;
    Block();
    // setValue alone repaints the bar there and then; with the bar's updates held it
    // only marks the bar for the window's next paint.
    pb->setUpdatesEnabled(false);
    pb->setValue(value);
    pb->setUpdatesEnabled(true);
}

} // namespace tqv
