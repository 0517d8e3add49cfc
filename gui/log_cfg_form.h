#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "Config Log File.": the log file configuration; shown modally from File > Config
// Log File. Its controls hold the configuration that the close reads.
class TLogCfgForm : public QDialog {
    Q_OBJECT
public:
    TLogCfgForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
