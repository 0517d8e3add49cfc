/*
 * Builds a fixed-size dialog from one vertical layout: a title, a row with the picture beside the
 * version, then the OK button. The picture is painted in code each time a dialog is constructed,
 * so no image has to be loaded.
 */
#include "gui/about_form.h"

#include "app/station.h"
#include "gui/form_layout.h"
#include "gui/tool_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqv {

namespace {

// The product picture: the programmer with its chip socket, drawn rather than shipped.
QPixmap ProductPicture() {
    QPixmap pm(120, 90);
    // A new pixmap's pixels are undefined, so the area around the drawing must be cleared first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // This pen outlines every shape below; only the brush changes. Later shapes cover earlier
    // ones, so the order matters.
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(30, 90, 200));
    p.drawRoundedRect(QRectF(6, 14, 108, 66), 8, 8);
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(34, 26, 52, 30));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(46, 33, 28, 16));
    p.setBrush(QColor(60, 200, 80));
    p.drawEllipse(QPointF(20, 66), 4, 4);
    p.setBrush(QColor(220, 50, 50));
    p.drawEllipse(QPointF(34, 66), 4, 4);
    p.setBrush(QColor(180, 180, 180));
    // Spans y 4 to 16 while the body starts at 14, so it overlaps the body's top edge by 2.
    p.drawRect(QRectF(96, 4, 12, 12));
    return pm;
}

} // namespace

TAboutForm::TAboutForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(383, 253);
    auto* v = new QVBoxLayout(this);
    // The title runs across the whole box: beside the picture it has no room.
    auto* title = new QLabel(QStringLiteral("TolvanQV-Zeza SPI Flash/EEP  编程器"), this);
    title->setObjectName(QStringLiteral("ProductName"));
    // A copy: the label changes only through setFont.
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProductImage"));
    picture->setPixmap(ProductPicture());
    row->addWidget(picture);
    auto* version = new QLabel(QStringLiteral("Version V05"), this);
    version->setObjectName(QStringLiteral("Version"));
    row->addWidget(version, 1);
    // Stretch 1 gives this row the spare height.
    v->addLayout(row, 1);
    auto* ok = AddCentredOkButton(v, this, "OKButton");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tqv
