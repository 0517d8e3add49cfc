#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "Chip Selection": created once at start, shown modally on demand.
class TChipSeltForm : public QDialog {
    Q_OBJECT
public:
    TChipSeltForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
