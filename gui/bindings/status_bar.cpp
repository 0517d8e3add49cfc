#include "gui/bindings/status_bar.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace tqv {

void StatusBarBinding::PushOwn(QWidget& w) {
    const StatusBar& sb = Of();
    auto* bar = WidgetAs<QStatusBar>(w);
    if (!bar) return;
    // Compared in place first: a tick pushes the bar with the rest, and copying its texts
    // each time would cost more than the rare change.
    if (panels_ && panels_->size() == sb.panels.size() &&
        std::equal(sb.panels.begin(), sb.panels.end(), panels_->begin(), [](const auto& p, const auto& last) {
            return p.width == last.second && p.text == last.first;
        }))
        return;
    Panels now;
    for (const auto& p : sb.panels)
        now.emplace_back(p.text, p.width);
    if (!Changed(panels_, now)) return;
    if (labels_.size() != now.size()) MakeLabels(*bar, now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        QLabel* l = labels_[i];
        if (!l) continue;
        l->setText(Q(now[i].first));
        // The last panel reaches to the end of the bar, as status bars do.
        if (i + 1 == now.size())
            l->setMinimumWidth(now[i].second);
        else
            l->setFixedWidth(now[i].second);
    }
}

void StatusBarBinding::MakeLabels(QStatusBar& bar, size_t count) {
    for (auto& l : labels_)
        delete l.data();
    labels_.clear();
    for (size_t i = 0; i < count; ++i) {
        auto* l = new QLabel(&bar);
        l->setObjectName(QString::fromLatin1(Of().name) + QStringLiteral("_%1").arg(i));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar.addWidget(l, i + 1 == count ? 1 : 0);
        labels_.emplace_back(l);
    }
}

} // namespace tqv
