#include "gui/application.h"

#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "platform/port_source_qt.h"
#include "platform/serial_port_qt.h"
#include "platform/system_seams.h"

#include <QApplication>

namespace tqv {

int RunApplication(int argc, char** argv, Edition edition) {
    QApplication app(argc, argv);
    SetApplicationTitle(edition);

    Program* program = nullptr;
    auto parent = [&program]() -> QWidget* { return program ? &program->MainWindow() : nullptr; };
    auto sync = [&program] {
        if (program) program->SyncAll();
    };
    QtUiEffects ui(QCoreApplication::applicationName(), parent, sync);
    QtFileDialogs files(parent, sync);
    QtDialogs dialogs;
    SystemClock clock;
    SystemRandom random;
    QtSerialPort port1, port2;
    QtPortSource ports;
    QtScheduler scheduler;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    seams.scheduler = &scheduler;

    Program p(edition, seams, &dialogs);
    program = &p;
    p.Start();
    // "TolvanQV_ZEZA job.BNP" opens the job; Qt has taken its own options out of argv.
    if (argc > 1) p.OpenProject(argv[1]);
    const int rc = app.exec();
    program = nullptr;
    return rc;
}

} // namespace tqv
