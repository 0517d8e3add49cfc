#include "gui/config_sn_form.h"

#include "app/station.h"

namespace tqv {

TConfigSNForm::TConfigSNForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName("TConfigSNForm");
    setWindowTitle(QStringLiteral("Config S/N Constant"));
}

} // namespace tqv
