#include "gui/application.h"

#include "core/errors.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"

#include <QApplication>

namespace tqv {

namespace {

// Stand-ins until the QSerialPort adapter and the port source are attached: no port
// opens and none is listed, so the program honestly finds no programmer.
class UnattachedPort : public SerialPort {
public:
    void SetListener(SerialListener*) override {}
    void Open(const std::string& name) override {
        throw SerialError("Serial port " + name + " cannot be opened: serial ports are not attached");
    }
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool Write(const uint8_t*, size_t) override { return false; }
};

class NoPorts : public PortSource {
public:
    std::vector<std::string> ListCandidates() override { return {}; }
    bool TestOpen(const std::string&) override { return false; }
};

} // namespace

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
    UnattachedPort port1, port2;
    NoPorts ports;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};

    Program p(edition, seams, &dialogs);
    program = &p;
    p.Start();
    const int rc = app.exec();
    program = nullptr;
    return rc;
}

} // namespace tqv
