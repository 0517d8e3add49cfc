#pragma once
// The records as a table over the database, newest first. Rows come a page at a time as
// the view scrolls down (keyset pages: a page costs its own rows, however many lie
// below), so a database of a million chips opens as fast as one of ten. Refresh() puts
// the chips started since on top and completes the rows of chips still running.

#include "core/edition.h"
#include "core/records.h"
#include "records/record_db.h"

#include <QAbstractTableModel>

#include <vector>

namespace tqv::viewer {

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Start,
        Station,
        Operator,
        Job,
        Channel,
        Chip,
        Operation,
        Serial,
        Result,
        Code,
        Text,
        Cause,
        Elapsed,
        Image,
        Sha256,
        Acc,
        Crc,
        Port,
        Programmer,
        Firmware,
        Family,
        End,
        ColumnCount
    };
    static constexpr int PageRows = 256;

    RecordModel(records::Connection& db, Edition edition, QObject* parent = nullptr);

    // Shows the records that match f from the newest on; false (and Error()) when the
    // database could not be read.
    bool SetFilter(const RecordFilter& f);
    const RecordFilter& Filter() const { return filter_; }
    // New chips on top, running ones brought up to date; whether anything changed.
    bool Refresh();
    const ChipRecord& Record(int row) const { return rows_[static_cast<size_t>(row)].record; }
    int64_t Key(int row) const { return rows_[static_cast<size_t>(row)].id; }
    const std::string& Error() const { return error_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QString Shown(const ChipRecord& r, int column) const;
    bool Failed(const std::string& why);

    records::Connection& db_;
    Edition edition_;
    RecordFilter filter_;
    std::vector<records::Connection::Keyed> rows_;
    bool atEnd_ = true;
    int64_t newestId_ = 0;
    std::string error_;
};

} // namespace tqv::viewer
