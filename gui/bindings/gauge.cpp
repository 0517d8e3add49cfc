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
    auto* pb = qobject_cast<QProgressBar*>(&w);
    if (!pb) return;
    const bool maximumChanged = Changed(maximum_, g.maximum);
    if (maximumChanged) pb->setMaximum(g.maximum > 0 ? g.maximum : 1);
    // A new maximum may make room for progress that the old one cut.
    if (Changed(progress_, g.progress) || maximumChanged)
        pb->setValue(std::clamp(g.progress, 0, pb->maximum()));
    if (Changed(color_, g.color)) pb->setStyleSheet(QString::fromLatin1(GaugeStyle(g.color)));
}

} // namespace tqv
