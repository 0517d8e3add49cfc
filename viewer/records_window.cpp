/*
 * Shows chip records in a table with filter fields above it and a chart of OK and NG per hour
 * below, all read through one database connection. The constructor loads the unfiltered table and
 * starts a one-second timer; after that ApplyFilter answers the operator and Refresh answers the
 * timer. Both ask the model first, and ReloadChart then takes the filter and the newest row back
 * from the model, so the model has to be up to date before the chart is drawn. The status line is
 * shared by the count and by error messages, and whichever is written last is the one that stays.
 */
#include "viewer/records_window.h"

#include "core/format.h"
#include "core/int_conv.h"
#include "core/texts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>

namespace tqv::viewer {

namespace {

// Hours are numbered from the epoch: a UTC moment divided by this gives the hour's number, and
// multiplying it back gives the moment the hour began.
constexpr int64_t HourMs = 3600000;
// The chart's hours: the last day of the job unless Since and Until say otherwise, and
// never more bars than can be told apart.
constexpr int64_t DefaultHours = 24;
constexpr int64_t MostHours = 72;

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// Tries one form after the other and takes the first that parses; nullopt means that none did. The
// result is in UTC milliseconds, whatever zone the text was read in.
std::optional<int64_t> MomentMs(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        // "2024-05-06 14:03" as well as the ISO form with its T.
        at = QDateTime::fromString(QString(text).replace(' ', 'T'), Qt::ISODateWithMs);
    }
    if (!at.isValid()) {
        // A bare date stands for the first moment of that day in local time, in Until as well as
        // in Since.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) at = day.startOfDay();
    }
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

RecordsWindow::RecordsWindow(std::unique_ptr<records::Connection> db, Edition edition, QString where,
                             QWidget* parent)
    : QMainWindow(parent), db_(std::move(db)), edition_(edition), where_(std::move(where)) {
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(Q(msg::RecordsWindowTitle(edition)));
    // The model keeps a plain reference to the connection. db_ is declared before model_, so the
    // model is destroyed first and does not outlive what it reads from.
    model_ = std::make_unique<RecordModel>(*db_, edition);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* filters = new QHBoxLayout;
    // Makes one labelled field. Enter in any of them applies the whole filter, just as the button
    // does.
    auto field = [&](const Message& label, const char* name, int width) {
        auto* edit = new QLineEdit(central);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(width);
        filters->addWidget(new QLabel(Q(label(edition)), central));
        filters->addWidget(edit, 1);
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });
        return edit;
    };
    since_ = field(msg::RecordsSince, "SinceEdit", 120);
    until_ = field(msg::RecordsUntil, "UntilEdit", 120);
    since_->setPlaceholderText(Q(msg::RecordsTimeHint(edition)));
    until_->setPlaceholderText(Q(msg::RecordsTimeHint(edition)));
    job_ = field(msg::RecordsJob, "JobEdit", 100);
    station_ = field(msg::RecordsStation, "StationEdit", 80);
    serial_ = field(msg::RecordsSerial, "SerialEdit", 70);
    result_ = new QComboBox(central);
    result_->setObjectName(QStringLiteral("ResultBox"));
    // This entry carries no data and means no restriction, so ApplyFilter reads a result only from
    // an index above 0. The other entries carry their enum value as data.
    result_->addItem(Q(msg::RecordsAnyResult(edition)));
    for (const RecordResult r :
         {RecordResult::Ok, RecordResult::Ng, RecordResult::Unfinished, RecordResult::Running})
        result_->addItem(Q(RecordResultName(r)), static_cast<int>(r));
    filters->addWidget(new QLabel(Q(msg::RecordsResult(edition)), central));
    filters->addWidget(result_);
    auto* apply = new QPushButton(Q(msg::RecordsApply(edition)), central);
    apply->setObjectName(QStringLiteral("ApplyButton"));
    connect(apply, &QPushButton::clicked, this, [this] { ApplyFilter(); });
    filters->addWidget(apply);
    layout->addLayout(filters);

    auto* split = new QSplitter(Qt::Vertical, central);
    table_ = new QTableView(split);
    table_->setObjectName(QStringLiteral("RecordTable"));
    table_->setModel(model_.get());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // Rows of one height, columns of set widths: the view never measures every row.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(RecordModel::Start,
                           table_->fontMetrics().horizontalAdvance("2024-05-06 14:03:27.000  "));

    // Made without a parent: addSeries hands the series to the chart and the QChartView takes the
    // chart, so both are deleted with the window's widgets.
    chart_ = new QChart;
    chart_->setObjectName(QStringLiteral("HourChart"));
    series_ = new QBarSeries;
    series_->setObjectName(QStringLiteral("HourSeries"));
    chart_->addSeries(series_);
    chart_->legend()->setAlignment(Qt::AlignRight);
    chartView_ = new QChartView(chart_, split);
    chartView_->setObjectName(QStringLiteral("HourChartView"));
    chartView_->setMinimumHeight(180);
    split->addWidget(table_);
    split->addWidget(chartView_);
    // Height is shared 3 to 2 between the table and the chart.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    status_ = new QLabel(central);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    setCentralWidget(central);
    resize(1100, 700);

    if (!model_->SetFilter({}))
        ShowProblem(Q(Fmt(msg::RecordsReadFailed(edition), model_->Error().c_str()).c_str()));
    else
        ShowCount();
    ReloadChart();
    // Connected after the first load, which has already shown its own result. From here on, rows
    // fetched by scrolling reach the status line through this signal, as they do not pass through
    // Refresh.
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, [this] { ShowCount(); });
    poll_.setInterval(1000);
    // The tick comes from the window's own event loop, so a refresh and a filter being applied
    // take turns.
    connect(&poll_, &QTimer::timeout, this, [this] { Refresh(); });
    poll_.start();
}

// Members are destroyed before QMainWindow deletes its child widgets, so the table lives longer
// than model_ and is detached here first.
RecordsWindow::~RecordsWindow() {
    // The view lets go of the model before the model goes.
    table_->setModel(nullptr);
}

// The filter is built in a local and reaches the model only once every field has been read, so a
// bad field leaves the table, the chart and the filter in force as they were.
bool RecordsWindow::ApplyFilter() {
    RecordFilter f;
    // The same steps fill both limits through a pointer into f. A blank field leaves its optional
    // unset, which means no limit on that side.
    for (auto [edit, moment] : {std::pair{since_, &f.since}, std::pair{until_, &f.until}}) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) continue;
        *moment = MomentMs(text);
        if (!*moment) {
            ShowProblem(Q(Fmt(msg::RecordsBadTime(edition_), text.toUtf8().constData()).c_str()));
            edit->setFocus();
            return false;
        }
    }
    // Job and station exactly as typed: a name may begin or end with a blank.
    if (!job_->text().isEmpty()) f.job = job_->text().toStdString();
    if (!station_->text().isEmpty()) f.station = station_->text().toStdString();
    if (const QString sn = serial_->text().trimmed(); !sn.isEmpty()) {
        // StrToInt reports text it cannot read by throwing. The exception ends here as a message,
        // with the cursor put back into the field.
        try {
            f.serial = static_cast<uint32_t>(StrToInt(sn.toStdString()));
        } catch (const std::exception&) {
            ShowProblem(Q(Fmt(msg::RecordsBadSerial(edition_), sn.toUtf8().constData()).c_str()));
            serial_->setFocus();
            return false;
        }
    }
    if (result_->currentIndex() > 0) f.result = static_cast<RecordResult>(result_->currentData().toInt());
    if (!model_->SetFilter(f)) {
        ShowProblem(Q(Fmt(msg::RecordsReadFailed(edition_), model_->Error().c_str()).c_str()));
        return false;
    }
    table_->scrollToTop();
    // The count goes before the chart: when the chart's query fails, its message replaces the
    // count and stays. In the other order the count would cover the message.
    ShowCount();
    ReloadChart();
    return true;
}

// A false result says only that nothing changed, so a failed read is recognised by Error(). The
// chart's queries run only after a change, which keeps an idle tick cheap.
void RecordsWindow::Refresh() {
    const bool changed = model_->Refresh();
    if (!model_->Error().empty()) {
        ShowProblem(Q(Fmt(msg::RecordsReadFailed(edition_), model_->Error().c_str()).c_str()));
        return;
    }
    if (changed) {
        ShowCount();
        ReloadChart();
    }
}

// canFetchMore chooses the text: either more matching records wait below, or the row count is the
// whole result. The style is cleared because ShowProblem may have left it red.
void RecordsWindow::ShowCount() {
    const Message& text = model_->canFetchMore({}) ? msg::RecordsMore : msg::RecordsShown;
    status_->setStyleSheet(QString());
    status_->setText(Q(Fmt(text(edition_), model_->rowCount(), where_.toUtf8().constData()).c_str()));
}

void RecordsWindow::ShowProblem(const QString& text) {
    status_->setStyleSheet(QStringLiteral("color: #c01c28"));
    status_->setText(text);
}

// Chooses a job, limits the period, asks for the hourly sums and then replaces the bars and the
// title. Without a job in the filter, row 0 decides, so the chart moves to another job as soon as
// a chip of that job comes out on top.
void RecordsWindow::ReloadChart() {
    // The job of the filter, else the job of the newest chip shown.
    RecordFilter f = model_->Filter();
    // f is a copy, so the job set here and the Since set below narrow the chart alone and leave
    // the table's filter untouched.
    if (!f.job && model_->rowCount() > 0) f.job = model_->Record(0).job;
    chartJob_ = f.job.value_or(std::string());
    std::vector<records::Connection::HourCount> hours;
    std::string why;
    if (f.job) {
        if (!f.since) {
            // Count only the last day of the job: a long job's whole history would make
            // the chart slower with every chip and its bars too thin to read.
            RecordFilter newest = f;
            const auto last = db_->Newest(newest, std::nullopt, 1, &why);
            // The division drops the minutes, then 23 hours are taken off. A newest chip in hour
            // 1000 gives hour 977 as the start, and 977 to 1000 are 24 bars.
            if (!last.empty()) f.since = (last[0].record.startUtcMs / HourMs - (DefaultHours - 1)) * HourMs;
        }
        hours = db_->Hourly(f, &why);
    }
    if (!why.empty()) ShowProblem(Q(Fmt(msg::RecordsReadFailed(edition_), why.c_str()).c_str()));

    // The old bars go before the test for an empty answer, so a job without counts shows an empty
    // chart and not the bars of the job before. clear() also deletes the old sets.
    series_->clear();
    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    chart_->setTitle(chartJob_.empty() ? Q(msg::RecordsChartEmpty(edition_))
                                       : Q(Fmt(msg::RecordsChartTitle(edition_), chartJob_.c_str()).c_str()));
    if (hours.empty()) return;
    // Every hour from the first to the last, so that a quiet hour shows as a gap.
    std::map<int64_t, std::pair<int64_t, int64_t>> byHour;
    for (const auto& h : hours)
        byHour[h.hour] = {h.ok, h.ng};
    // Takes the last element as the latest hour and the first as the earliest, so the hours have
    // to arrive in rising order.
    const int64_t last = hours.back().hour;
    // With a last hour of 1000 the bars start at 929 at the earliest, which makes 72. Data that
    // begins at hour 950 gives 51.
    const int64_t first = std::max(hours.front().hour, last - (MostHours - 1));
    auto* ok = new QBarSet(Q(msg::RecordsOk(edition_)));
    auto* ng = new QBarSet(Q(msg::RecordsNg(edition_)));
    ok->setColor(QColor(0x2e, 0xa0, 0x43));
    ng->setColor(QColor(0xd0, 0x32, 0x32));
    QStringList labels;
    int64_t most = 0;
    // Each pass adds one value to both sets and one label, so a position means the same hour in
    // all three. An hour missing from the map counts as zero.
    for (int64_t h = first; h <= last; ++h) {
        const auto found = byHour.find(h);
        const auto [o, n] = found == byHour.end() ? std::pair<int64_t, int64_t>{0, 0} : found->second;
        *ok << static_cast<qreal>(o);
        *ng << static_cast<qreal>(n);
        // The higher of the two counts, not their sum, because the OK and NG bars stand side by
        // side.
        most = std::max({most, o, n});
        labels << QDateTime::fromMSecsSinceEpoch(h * HourMs).toString(QStringLiteral("MM-dd HH:00"));
    }
    // The series takes ownership of both sets, and its next clear() deletes them.
    series_->append(ok);
    series_->append(ng);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(labels.size() > 12 ? -60 : 0);
    auto* y = new QValueAxis;
    // At least 1, as hours that hold only zeros would otherwise give the axis a range from 0 to 0.
    y->setRange(0, static_cast<qreal>(std::max<int64_t>(most, 1)));
    y->setLabelFormat(QStringLiteral("%d"));
    // An axis must belong to the chart before a series can be attached to it, so both are added
    // first.
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    series_->attachAxis(x);
    series_->attachAxis(y);
}

} // namespace tqv::viewer
