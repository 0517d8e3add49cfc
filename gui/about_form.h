#pragma once
#include <QDialog>

namespace tqv {

class Station;

// "About": the program's name, version and picture; shown modally from Help > About.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(Station& station, QWidget* parent);

private:
    Station& station_;
};

} // namespace tqv
