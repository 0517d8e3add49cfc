#pragma once
// The "HexViewer" grid as a model over the image buffer: cells are formatted when the
// view asks for them, so a 128 MiB range costs no more than a 256-byte one.

#include "data/hex_grid.h"

#include <QAbstractTableModel>

class QTableView;

namespace tqv {

class Station;

class HexGridModel : public QAbstractTableModel, public GridView {
    Q_OBJECT
public:
    HexGridModel(const DataBuffer& buffer, HexGridState& grid, QObject* parent = nullptr);
    ~HexGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void Refilled() override;
    void BytesChanged(uint32_t first, uint32_t last) override;
    const DataBuffer& buffer_;
    HexGridState& grid_;
};

// Side margin of a cell's text, in pixels.
inline constexpr int HexCellMargin = 2;

// Puts the model under the view and sets the grid's look: column widths 70, 25 and
// 130, rows 20 high, no row header.
void AttachHexViewer(QTableView* view, Station& st);

} // namespace tqv
