#include "gui/application.h"

#include "core/texts.h"

#include <QApplication>
#include <QMainWindow>

namespace tqv {

int RunApplication(int argc, char** argv, Edition edition) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(msg::AppTitle(edition)));
    QMainWindow window;
    window.setObjectName("TQVProgrammer");
    window.setWindowTitle(QString::fromUtf8(msg::MainCaption(edition)));
    window.show();
    return app.exec();
}

} // namespace tqv
