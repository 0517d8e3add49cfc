#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "Config S/N Constant": created once at start, shown modally on demand.
class TConfigSNForm : public QDialog {
    Q_OBJECT
public:
    TConfigSNForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
