#include "gui/hex_grid_model.h"

#include "app/station.h"
#include "core/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <limits>

namespace tqv {

HexGridModel::HexGridModel(const DataBuffer& buffer, HexGridState& grid, QObject* parent)
    : QAbstractTableModel(parent), buffer_(buffer), grid_(grid) {
    grid_.view = this;
}

HexGridModel::~HexGridModel() {
    if (grid_.view == this) grid_.view = nullptr;
}

int HexGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The buffer holds at most 0x820001 rows, well inside int.
    return static_cast<int>(std::min<uint64_t>(grid_.rows, std::numeric_limits<int>::max()));
}

int HexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HexGridColumns;
}

QVariant HexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return QString::fromStdString(
        HexGridCellText(buffer_, grid_, static_cast<uint64_t>(index.row()), index.column()));
}

QVariant HexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // The text column's heading counts its sixteen characters, as the byte columns'
    // headings count the bytes.
    if (section == HexGridColumns - 1) return QString::fromUtf8(msg::HexGridTextHeading.en);
    return QString::fromStdString(HexGridHeaderText(section));
}

void HexGridModel::Refilled() {
    beginResetModel();
    endResetModel();
}

void HexGridModel::BytesChanged(uint32_t first, uint32_t last) {
    if (grid_.rows == 0 || last < first) return;
    const uint64_t top = grid_.first + grid_.rows * 16 - 1;
    if (last < grid_.first || first > top) return;
    const uint64_t r0 = (std::max<uint64_t>(first, grid_.first) - grid_.first) / 16;
    const uint64_t r1 = (std::min<uint64_t>(last, top) - grid_.first) / 16;
    emit dataChanged(index(static_cast<int>(r0), 0), index(static_cast<int>(r1), HexGridColumns - 1),
                     {Qt::DisplayRole});
}

namespace {

// Draws a cell's text with a narrow side margin: the style's own margins leave an
// eight-digit address no room in its 70 pixels.
class HexCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QPalette::ColorGroup group =
            (o.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QPalette::ColorRole role =
            (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(group, role));
        painter->drawText(o.rect.adjusted(HexCellMargin, 0, -HexCellMargin, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// Headings drawn as the cells are: from the same margin, in the same face. The
// headings' two leading spaces placed the digit over its byte in the original's
// proportional face; in the monospace face they would push it past the byte, so the
// heading starts where its cells' text starts.
class HexHeaderView : public QHeaderView {
public:
    explicit HexHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        QStyleOptionHeader o;
        initStyleOption(&o);
        o.rect = rect;
        o.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &o, painter, this);
        const QString text =
            model() ? model()->headerData(logicalIndex, orientation()).toString().trimmed() : QString();
        painter->save();
        painter->setFont(font());
        painter->setPen(
            palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::ButtonText));
        painter->drawText(rect.adjusted(HexCellMargin, 0, -HexCellMargin, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// The largest compact monospace face in which an address fills its column without
// being cut.
QFont HexGridFont() {
    // A CJK monospace face draws Latin at half an em, the narrowest legible pitch.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    const QString widest = QStringLiteral("0x00000000");
    for (int px = 12; px > 8; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(widest) <= 70 - 2 * HexCellMargin) break;
    }
    return font;
}

} // namespace

void AttachHexViewer(QTableView* view, Station& st) {
    view->setHorizontalHeader(new HexHeaderView(view));
    auto* model = new HexGridModel(st.buffer, st.grid, view);
    view->setModel(model);
    view->setItemDelegate(new HexCellDelegate(view));
    const QFont font = HexGridFont();
    view->setFont(font);
    view->horizontalHeader()->setFont(font);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The face's line height would otherwise raise the minimum above 20.
    view->verticalHeader()->setMinimumSectionSize(10);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setMinimumSectionSize(10);
    view->horizontalHeader()->setDefaultSectionSize(25);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setColumnWidth(0, 70);
    view->setColumnWidth(17, 130);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone);
}

} // namespace tqv
