#include "gui/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace tqv {

namespace {

constexpr int Size = 32;

void Chip(QPainter& p, const QRectF& r, const QColor& body) {
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    for (int i = 0; i < 4; ++i) {
        const qreal x = r.left() + r.width() * (i + 0.5) / 4;
        p.drawLine(QPointF(x, r.top() - 3), QPointF(x, r.top()));
        p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 3));
    }
    p.setBrush(body);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(r.left() + 4, r.top() + 4), 1.5, 1.5);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head;
    head << to + u * 2 << to - u * 7 + n * 6 << to - u * 7 - n * 6;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

// The colours the pictures share.
struct Palette {
    QColor blue{30, 90, 200};
    QColor green{20, 150, 60};
    QColor red{200, 40, 40};
    QColor amber{230, 160, 20};
};

void DrawExit(QPainter& p, const Palette& c) {
    p.setPen(QPen(QColor(90, 60, 30), 1.5));
    p.setBrush(QColor(170, 120, 70));
    p.drawRect(QRectF(6, 3, 14, 26));
    Arrow(p, QPointF(14, 16), QPointF(29, 16), c.red);
}

void DrawOpen(QPainter& p, const Palette& c) {
    p.setPen(QPen(QColor(150, 100, 10), 1.5));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(3, 9, 24, 18));
    QPolygonF flap;
    flap << QPointF(3, 27) << QPointF(9, 14) << QPointF(30, 14) << QPointF(27, 27);
    p.setBrush(c.amber);
    p.drawPolygon(flap);
}

void DrawSave(QPainter& p, const Palette& c) {
    p.setPen(QPen(QColor(20, 40, 90), 1.5));
    p.setBrush(c.blue);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 5, 14, 9));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(9, 19, 14, 8));
}

void DrawAuto(QPainter& p, const Palette& c) {
    QPolygonF bolt;
    bolt << QPointF(19, 2) << QPointF(7, 18) << QPointF(15, 18) << QPointF(12, 30) << QPointF(25, 12)
         << QPointF(17, 12);
    p.setPen(QPen(QColor(150, 90, 0), 1));
    p.setBrush(c.amber);
    p.drawPolygon(bolt);
}

void DrawErase(QPainter& p, const Palette& c) {
    Chip(p, QRectF(6, 8, 20, 16), QColor(50, 50, 50));
    p.setPen(QPen(c.red, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 11), QPointF(23, 21));
    p.drawLine(QPointF(23, 11), QPointF(9, 21));
}

void DrawProg(QPainter& p, const Palette& c) {
    Chip(p, QRectF(4, 12, 18, 14), QColor(50, 50, 50));
    p.setPen(QPen(c.amber.darker(130), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 3), QPointF(17, 17));
}

void DrawVerify(QPainter& p, const Palette& c) {
    p.setPen(QPen(c.green, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(5, 17);
    tick.lineTo(13, 25);
    tick.lineTo(27, 7);
    p.drawPath(tick);
}

void DrawPicture(QPainter& p, ToolPicture picture) {
    const Palette c;
    switch (picture) {
    case ToolPicture::Exit:
        DrawExit(p, c);
        break;
    case ToolPicture::Open:
        DrawOpen(p, c);
        break;
    case ToolPicture::Save:
        DrawSave(p, c);
        break;
    case ToolPicture::Download:
        Chip(p, QRectF(7, 19, 18, 9), QColor(50, 50, 50));
        Arrow(p, QPointF(16, 2), QPointF(16, 15), c.green);
        break;
    case ToolPicture::Read:
        Chip(p, QRectF(7, 19, 18, 9), QColor(50, 50, 50));
        Arrow(p, QPointF(16, 16), QPointF(16, 3), c.blue);
        break;
    case ToolPicture::Auto:
        DrawAuto(p, c);
        break;
    case ToolPicture::Blank:
        Chip(p, QRectF(6, 8, 20, 16), QColor(230, 230, 230));
        break;
    case ToolPicture::Erase:
        DrawErase(p, c);
        break;
    case ToolPicture::Prog:
        DrawProg(p, c);
        break;
    case ToolPicture::Verify:
        DrawVerify(p, c);
        break;
    case ToolPicture::Chip:
        Chip(p, QRectF(6, 9, 20, 14), QColor(50, 50, 50));
        break;
    }
}

} // namespace

QIcon DrawToolIcon(ToolPicture picture) {
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPicture(p, picture);
    p.end();
    return QIcon(pm);
}

} // namespace tqv
