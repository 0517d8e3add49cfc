#pragma once
#include <QDialog>

#include <memory>

namespace tqv {

class Binder;
class Station;

// "Config Log File.": created once at start, shown modally from File > Config Log File.
// Its logic and its state (the log configuration the close reads) are the station's
// LogCfgForm; this window only lays out the widgets and binds them.
class TLogCfgForm : public QDialog {
    Q_OBJECT
public:
    TLogCfgForm(Station& station, QWidget* parent);
    ~TLogCfgForm() override;

    Binder& Bound() { return *binder_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Station& station_;
    std::unique_ptr<Binder> binder_;
};

} // namespace tqv
