#include "gui/data_view_form.h"

#include "app/station.h"

namespace tqv {

TDataViewForm::TDataViewForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName("TDataViewForm");
    setWindowTitle(QStringLiteral("View Data Buffer Form"));
}

} // namespace tqv
