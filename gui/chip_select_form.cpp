#include "gui/chip_select_form.h"

#include "app/station.h"

namespace tqv {

TChipSeltForm::TChipSeltForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName("TChipSeltForm");
    setWindowTitle(QStringLiteral("Chip Selection"));
}

} // namespace tqv
