#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "View Data Buffer Form": created once at start, shown modally on demand.
class TDataViewForm : public QDialog {
    Q_OBJECT
public:
    TDataViewForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
