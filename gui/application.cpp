#include "gui/application.h"

#include "core/display.h"
#include "core/format.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "platform/port_source_qt.h"
#include "platform/port_watcher.h"
#include "platform/serial_port_qt.h"
#include "platform/stop_signals.h"
#include "platform/system_seams.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tqv_version.h"

namespace tqv {

namespace {

const char* ExecutableName(Edition edition) {
    return edition == Edition::Chinese ? "TolvanQV_ZEZA_CN" : "TolvanQV_ZEZA";
}

// --help and --version are answered before QApplication exists: they need no display,
// so a package check or a user on a plain console gets the answer too.
bool AnsweredCommandLine(int argc, char** argv, Edition edition) {
    const char* name = ExecutableName(edition);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, ProgramVersion);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: %s [QT-OPTIONS] [PROJECT.BNP]\n\n"
                        "The windows of the TolvanQV-Zeza flash programmer, %s edition.\n"
                        "A project file named on the command line (or opened from the file\n"
                        "manager) is loaded at start, chip, settings and data.\n\n"
                        "Options:\n"
                        "  -h, --help     show this text\n"
                        "  --version      show the program's version\n"
                        "Qt's own options (-platform, -style, ...) are taken as well.\n",
                        name, edition == Edition::Chinese ? "Chinese" : "English");
            return true;
        }
    }
    return false;
}

} // namespace

int RunApplication(int argc, char** argv, Edition edition) {
    if (AnsweredCommandLine(argc, argv, edition)) return 0;
    if (!DisplayNamed(argc, argv)) {
        std::fprintf(stderr, "%s\n", Fmt(msg::NoDisplay(edition), ExecutableName(edition)).c_str());
        return NoDisplayExitStatus;
    }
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
    // A shutdown, a kill, Ctrl-C in the terminal or the end of the session close the
    // program as Exit does, so the run's log is written. No one is left to answer a box.
    StopSignals stops({SIGTERM, SIGINT, SIGHUP});
    stops.onSignal = [&](int signo) {
        ui.unattended = files.unattended = dialogs.unattended = true;
        p.StopOnSignal(128 + signo);
    };
    p.Start();
    // Programmers plugged in or out while the program runs are bound and released
    // without a button.
    QtPortWatcher watcher;
    watcher.onChange = [&p] { p.PortsChanged(); };
    watcher.Start();
    // "TolvanQV_ZEZA job.BNP" opens the job; Qt has taken its own options out of argv.
    if (argc > 1 && !p.StopCode()) p.OpenProject(argv[1]);
    int rc = 0;
    if (p.StopCode()) {
        // Stopped during the start: nothing is running any more, so the close runs here.
        rc = p.FinishStop();
    } else {
        p.EnterMainLoop();
        rc = app.exec();
        if (p.StopCode()) rc = *p.StopCode();
    }
    program = nullptr;
    return rc;
}

} // namespace tqv
