#include "viewer/record_model.h"

#include "core/texts.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>

namespace tqv::viewer {

namespace {

QString U(const std::string& s) {
    return QString::fromStdString(s);
}

// Local time, as the operator's clock shows it; the tool tip gives the stored UTC.
QString LocalTime(int64_t utcMs) {
    if (utcMs == 0) return {};
    return QDateTime::fromMSecsSinceEpoch(utcMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A chip whose row may still change.
bool Open(const ChipRecord& r) {
    return r.result == RecordResult::Running;
}

// The running rows looked at again each second; more than that many at once can only
// be left over from programs that died on other machines.
constexpr size_t MostRunning = 500;

} // namespace

RecordModel::RecordModel(records::Connection& db, Edition edition, QObject* parent)
    : QAbstractTableModel(parent), db_(db), edition_(edition) {}

bool RecordModel::Failed(const std::string& why) {
    error_ = why;
    return false;
}

bool RecordModel::SetFilter(const RecordFilter& f) {
    std::string why;
    const int64_t newest = db_.NewestId(&why);
    std::vector<records::Connection::Keyed> page = db_.Newest(f, std::nullopt, PageRows, &why);
    if (!why.empty()) return Failed(why);
    beginResetModel();
    filter_ = f;
    rows_ = std::move(page);
    atEnd_ = rows_.size() < static_cast<size_t>(PageRows);
    newestId_ = newest;
    endResetModel();
    error_.clear();
    return true;
}

bool RecordModel::Refresh() {
    std::string why;
    bool changed = false;
    const int64_t newest = db_.NewestId(&why);
    if (!why.empty()) return Failed(why);
    if (newest != newestId_) {
        if (rows_.empty()) return SetFilter(filter_) && newest != 0;
        const auto& top = rows_.front();
        std::vector<records::Connection::Keyed> newer =
            db_.Newer(filter_, {top.record.startUtcMs, top.id}, PageRows + 1, &why);
        if (!why.empty()) return Failed(why);
        if (newer.size() > static_cast<size_t>(PageRows)) {
            // More came than a page: start again from the top rather than hold a gap.
            return SetFilter(filter_);
        }
        newestId_ = newest;
        if (!newer.empty()) {
            beginInsertRows({}, 0, static_cast<int>(newer.size()) - 1);
            rows_.insert(rows_.begin(), newer.begin(), newer.end());
            endInsertRows();
            changed = true;
        }
    }
    std::vector<int64_t> running;
    for (const auto& row : rows_) {
        if (Open(row.record)) running.push_back(row.id);
        if (running.size() == MostRunning) break;
    }
    if (running.empty()) return changed;
    const std::vector<records::Connection::Keyed> now = db_.ByIds(running, &why);
    if (!why.empty()) return Failed(why);
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto& row = rows_[i];
        if (!Open(row.record)) continue;
        const auto found =
            std::find_if(now.begin(), now.end(), [&](const auto& k) { return k.id == row.id; });
        if (found == now.end() ||
            (found->record.result == row.record.result && found->record.endUtcMs == row.record.endUtcMs))
            continue;
        row.record = found->record;
        emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), ColumnCount - 1));
        changed = true;
    }
    return changed;
}

int RecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

bool RecordModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void RecordModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_ || rows_.empty()) return;
    std::string why;
    const auto& last = rows_.back();
    std::vector<records::Connection::Keyed> page =
        db_.Newest(filter_, records::Connection::PageKey{last.record.startUtcMs, last.id}, PageRows, &why);
    if (!why.empty()) {
        Failed(why);
        atEnd_ = true; // a view asks again at once; an unreadable database would loop
        return;
    }
    atEnd_ = page.size() < static_cast<size_t>(PageRows);
    if (page.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    rows_.insert(rows_.end(), page.begin(), page.end());
    endInsertRows();
}

QString RecordModel::Shown(const ChipRecord& r, int column) const {
    switch (static_cast<Column>(column)) {
    case Start:
        return LocalTime(r.startUtcMs);
    case End:
        return LocalTime(r.endUtcMs);
    case Station:
        return U(r.station);
    case Operator:
        return U(r.operatorName);
    case Job:
        return U(r.job);
    case Channel:
        return QString::number(r.channel);
    case Port:
        return U(r.port);
    case Programmer:
        return U(r.identification);
    case Firmware:
        return U(r.firmware);
    case Chip:
        return U(r.chip);
    case Family:
        return U(r.family);
    case Operation:
        return U(r.operation);
    case Image:
        return U(r.imageFile);
    case Sha256:
        return U(r.imageSha256);
    case Acc:
        return U(r.acc);
    case Crc:
        return U(r.crc);
    case Serial:
        return r.serial ? QString::number(*r.serial) : QString();
    case Result:
        return QString::fromUtf8(RecordResultName(r.result));
    case Code:
        return r.code ? "0x" + QString::number(*r.code, 16).toUpper().rightJustified(2, '0') : QString();
    case Text:
        return U(r.text);
    case Cause:
        return U(r.cause);
    case Elapsed:
        return QString::number(r.elapsedMs);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    const ChipRecord& r = Record(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) return Shown(r, column);
    if (role == Qt::ToolTipRole) {
        if (column == Start || column == End) {
            const int64_t at = column == Start ? r.startUtcMs : r.endUtcMs;
            return at ? QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs) : QVariant();
        }
        return Shown(r, column);
    }
    if (role == Qt::TextAlignmentRole &&
        (column == Channel || column == Serial || column == Code || column == Elapsed))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && column == Result) {
        switch (r.result) {
        case RecordResult::Ok:
            return QBrush(QColor(0x1b, 0x7f, 0x2a));
        case RecordResult::Ng:
            return QBrush(QColor(0xc0, 0x1c, 0x28));
        case RecordResult::Unfinished:
            return QBrush(QColor(0xb0, 0x5a, 0x00));
        case RecordResult::Running:
            return QBrush(QColor(0x1c, 0x4f, 0xa0));
        }
    }
    return {};
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static constexpr const Message* Heads[ColumnCount] = {
        &msg::RecordsColStart,      &msg::RecordsColStation,  &msg::RecordsColOperator,
        &msg::RecordsColJob,        &msg::RecordsColChannel,  &msg::RecordsColChip,
        &msg::RecordsColOperation,  &msg::RecordsColSerial,   &msg::RecordsColResult,
        &msg::RecordsColCode,       &msg::RecordsColText,     &msg::RecordsColCause,
        &msg::RecordsColElapsed,    &msg::RecordsColImage,    &msg::RecordsColSha,
        &msg::RecordsColAcc,        &msg::RecordsColCrc,      &msg::RecordsColPort,
        &msg::RecordsColProgrammer, &msg::RecordsColFirmware, &msg::RecordsColFamily,
        &msg::RecordsColEnd};
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromUtf8((*Heads[section])(edition_));
}

} // namespace tqv::viewer
