#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "Read Chip Setting Dialog": how much of a plain SPI flash a read takes; shown
// modally by the Read command.
class TRdSetForm : public QDialog {
    Q_OBJECT
public:
    TRdSetForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
