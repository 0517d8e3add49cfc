#pragma once
// A channel's gauge. The style draws its frame and its chunk; its percent is a picture the
// style drew once for that text, kept for reuse. Drawn on each step, the style lays the
// text out anew every time, and that was the costliest part of a step.

#include <QHash>
#include <QImage>
#include <QProgressBar>

namespace tqv {

class GaugeBar : public QProgressBar {
public:
    explicit GaugeBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Text {
        QImage picture; // the inked part of the label, null for a text that inks nothing
        QPointF at;
    };
    static Text Inked(const QImage& picture);
    QHash<QString, Text> texts_; // at most one per percent, for the bar's size
};

} // namespace tqv
