#include "gui/hex_grid_model.h"

#include "app/station.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <limits>

namespace tqv {

HexGridModel::HexGridModel(const DataBuffer& buffer, HexGridState& grid, QObject* parent)
    : QAbstractTableModel(parent), buffer_(buffer), grid_(grid) {
    grid_.onRefill = [this] { Refilled(); };
    grid_.onBytesChanged = [this](uint32_t first, uint32_t last) { BytesChanged(first, last); };
}

HexGridModel::~HexGridModel() {
    grid_.onRefill = nullptr;
    grid_.onBytesChanged = nullptr;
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
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(HexGridHeaderText(section));
    return {};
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

void AttachHexViewer(QTableView* view, Station& st) {
    auto* model = new HexGridModel(st.buffer, st.grid, view);
    view->setModel(model);
    // The columns are narrow (an eight-digit address in 70 pixels, a byte in 25): a
    // compact monospace face lets every cell show whole.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    view->setFont(font);
    view->horizontalHeader()->setFont(font);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setMinimumSectionSize(10);
    view->horizontalHeader()->setDefaultSectionSize(25);
    view->setColumnWidth(0, 70);
    view->setColumnWidth(17, 130);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
}

} // namespace tqv
