#include "gui/gauge_bar.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>

namespace tqv {

GaugeBar::GaugeBar(QWidget* parent) : QProgressBar(parent) {
    // The style leaves the text to paintEvent.
    setTextVisible(false);
}

void GaugeBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    const QString t = text();
    if (t.isEmpty()) return;
    auto it = texts_.find(t);
    if (it == texts_.end()) {
        const qreal ratio = devicePixelRatioF();
        QImage picture(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // The style's own label, drawn once for this text.
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        option.textVisible = true;
        option.text = t;
        option.rect = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
        QPainter lay(&picture);
        style()->drawControl(QStyle::CE_ProgressBarLabel, &option, &lay, this);
        lay.end();
        it = texts_.insert(t, Inked(picture));
    }
    if (it->picture.isNull()) return;
    QPainter p(this);
    p.drawImage(it->at, it->picture);
}

// Only the pixels the text touched: a step blends a few hundred pixels, not the bar.
GaugeBar::Text GaugeBar::Inked(const QImage& picture) {
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    const qreal ratio = picture.devicePixelRatio();
    QImage inked = picture.copy(left, top, right - left + 1, bottom - top + 1);
    inked.setDevicePixelRatio(ratio);
    return {inked, QPointF(left / ratio, top / ratio)};
}

void GaugeBar::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        texts_.clear();
        break;
    default:
        break;
    }
    QProgressBar::changeEvent(event);
}

void GaugeBar::resizeEvent(QResizeEvent* event) {
    texts_.clear();
    QProgressBar::resizeEvent(event);
}

} // namespace tqv
