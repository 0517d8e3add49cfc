#pragma once
// The records window: the latest records of the station's database or of the line's
// shared one, the filters of "tolvanqv-cli records", and OK/NG per hour of a job. It
// looks at the database once a second and shows the chips that finished since.

#include "core/edition.h"
#include "records/record_db.h"
#include "viewer/record_model.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class QBarSeries;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tqv::viewer {

// A moment typed into Since or Until: the forms the command line takes (an ISO 8601
// date, or date and time, local unless it names its offset).
std::optional<int64_t> MomentMs(const QString& text);

class RecordsWindow : public QMainWindow {
    Q_OBJECT
public:
    // where: how the database is named to the operator (a path, or a URL without its
    // password).
    RecordsWindow(std::unique_ptr<records::Connection> db, Edition edition, QString where,
                  QWidget* parent = nullptr);
    ~RecordsWindow() override;

    // The filter fields into the table and the chart; false, with the reason shown,
    // when a field holds what it cannot take.
    bool ApplyFilter();
    // What the timer does each second.
    void Refresh();

    RecordModel& Model() { return *model_; }
    QBarSeries& HourSeries() { return *series_; }
    QChart& HourChart() { return *chart_; }
    // The job the chart shows; empty when there is none.
    const std::string& ChartJob() const { return chartJob_; }

private:
    void ReloadChart();
    void ShowCount();
    void ShowProblem(const QString& text);

    std::unique_ptr<records::Connection> db_;
    Edition edition_;
    QString where_;
    std::unique_ptr<RecordModel> model_;
    QLineEdit *since_, *until_, *job_, *station_, *serial_;
    QComboBox* result_;
    QTableView* table_;
    QChartView* chartView_;
    QChart* chart_;
    QBarSeries* series_;
    QLabel* status_;
    std::string chartJob_;
    QTimer poll_;
};

} // namespace tqv::viewer
