#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "SetAdrForm": the start address and the bytes of an address write; shown modally by
// Command > Address Write.
class TSetAdrForm : public QDialog {
    Q_OBJECT
public:
    TSetAdrForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
