#include "gui/program.h"

#include <QSettings>
#include <QSysInfo>

#include "app/discovery.h"
#include "app/operations.h"
#include "app/project.h"
#include "app/startup.h"
#include "app/supervision.h"
#include "core/errors.h"
#include "gui/about_form.h"
#include "gui/binder.h"
#include "gui/chip_select_form.h"
#include "gui/config_sn_form.h"
#include "gui/data_view_form.h"
#include "gui/hex_grid_model.h"
#include "gui/log_cfg_form.h"
#include "gui/main_window.h"
#include "gui/qt_seams.h"
#include "gui/rd_set_form.h"
#include "gui/set_adr_form.h"
#include "platform/serial_port_qt.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace tqv {

namespace {

// Every binder of the program, the main window's first.
template <class F>
void EachBinder(Binder& main, const std::vector<std::unique_ptr<Binder>>& owned,
                const std::vector<Binder*>& others, F&& f) {
    f(main);
    for (const auto& b : owned)
        f(*b);
    for (Binder* b : others)
        f(*b);
}

// The Qt ports and scheduler call into the logic from the event loop; tests use fakes,
// which they drive themselves.
template <class F> void EachQtEntry(Seams& seams, F&& f) {
    for (SerialPort* port : {&seams.port1, &seams.port2})
        if (auto* p = dynamic_cast<QtSerialPort*>(port)) f(p->afterEvent);
    if (auto* s = dynamic_cast<QtScheduler*>(seams.scheduler)) f(s->afterCall);
}

} // namespace

void SetApplicationTitle(Edition edition) {
    QCoreApplication::setApplicationName(QString::fromUtf8(msg::AppTitle(edition)));
}

// The records' settings: the [records] group of the program's settings file (station,
// operator, job, shared_url), the shared URL also from TOLVANQV_RECORDS. The station is
// the host name unless set.
void Program::AttachRecords() {
    QSettings settings(QStringLiteral("tolvanqv-zeza"), QStringLiteral("tolvanqv-zeza"));
    settings.beginGroup(QStringLiteral("records"));
    const auto text = [&settings](const char* key) { return settings.value(key).toString().toStdString(); };
    std::optional<std::string> shared;
    if (const QByteArray env = qgetenv("TOLVANQV_RECORDS"); !env.isEmpty())
        shared = env.toStdString();
    else if (!text("shared_url").empty())
        shared = text("shared_url");
    const std::string host = QSysInfo::machineHostName().toStdString();
    recordKeeper_ = std::make_unique<records::RecordKeeper>(
        station_.edition, records::KeeperSettings{std::string(), shared, host},
        [this](const std::string& line) {
            station_.log.WriteInfo(line);
            // The line comes on its own time, and only a tick shows it.
            if (main_) main_->WakeTimers();
        });
    recordKeeper_->Open();
    RecordSettings who{text("station"), text("operator"), text("job")};
    if (who.station.empty()) who.station = host;
    recordBuilder_ = std::make_unique<RecordBuilder>(station_, *recordKeeper_, who);
    station_.serialLedger = {recordKeeper_->SerialNumbers(), who.job};
    station_.linkCtx.outcomes.push_back(recordBuilder_.get());
    liveReporter_ = std::make_unique<LiveReporter>(station_, *recordKeeper_, who);
    station_.linkCtx.outcomes.push_back(liveReporter_.get());
}

Program::Program(Edition edition, Seams& seams, QtDialogs* dialogs)
    : station_(edition, seams), dialogs_(dialogs) {
    AttachRecords();
    main_ = std::make_unique<TQVProgrammer>(station_.panel);
    WireMainWindow();
    CreateSecondaryWindows();
    AttachHexViewer(main_->HexViewer(), station_);
    WireKeysAndTimers();
}

void Program::TouchAll() {
    EachBinder(main_->PanelBinder(), binders_, extraBinders_, [](Binder& b) { b.Set().Touch(); });
}

void Program::WireMainWindow() {
    main_->PanelBinder().afterAction = [this] { SyncAll(); };
    // A tick pushes only what moved. The events of the ports and of the scheduler touch
    // every window's model and leave the pushing to the next tick, so a burst of data
    // costs one push a tick rather than one a chunk. A window that is not shown has no
    // one to show it to and is pushed as it is shown (the binder's own show hook), so a
    // tick pushes the shown windows alone.
    main_->PanelBinder().syncChanged = [this] {
        EachBinder(main_->PanelBinder(), binders_, extraBinders_, [](Binder& b) {
            if (b.WindowShown()) b.Sync(Binder::Pace::Paced);
        });
    };
    main_->ticksNeeded = [this] { return TicksNeeded(station_); };
    main_->timer1Needed = [this] { return Timer1Needed(station_); };
    station_.linkCtx.outcomes.push_back(&timerWaker_);
    EachQtEntry(station_.seams, [this](std::function<void()>& after) {
        after = [this] {
            station_.Guarded([this] { FeedStartedStreams(station_); });
            TouchAll();
            main_->WakeForPush();
        };
    });
    main_->onClose = [this] {
        bool closed = true;
        try {
            closed = FormClose(station_);
        } catch (const std::exception& e) {
            // A fault in the close must not trap the operator in the program.
            station_.env.Error(e.what());
        }
        // A refused close leaves the window open on what the close changed.
        TouchAll();
        return closed;
    };
}

void Program::CreateSecondaryWindows() {
    QWidget* parent = main_.get();
    windows_.emplace_back(main_.get());
    auto* about = new TAboutForm(station_, parent);
    windows_.emplace_back(about);
    // The About box has no behaviour of its own: Help > About only shows it.
    station_.panel.About1.onClick = station_.Handler([about] { about->exec(); });
    windows_.emplace_back(new TChipSeltForm(station_, parent));
    auto* configSN = new TConfigSNForm(station_, parent);
    windows_.emplace_back(configSN);
    auto* logCfg = new TLogCfgForm(station_, parent);
    windows_.emplace_back(logCfg);
    auto* dataView = new TDataViewForm(station_, parent);
    windows_.emplace_back(dataView);
    auto* rdSet = new TRdSetForm(station_, parent);
    windows_.emplace_back(rdSet);
    auto* setAdr = new TSetAdrForm(station_, parent);
    windows_.emplace_back(setAdr);
    if (dialogs_) {
        dialogs_->beforeModal = [this] { SyncAll(); };
        dialogs_->Register(station_.dataView, [dataView] { return dataView->RunModal(); });
        dialogs_->Register(station_.configSN, configSN, &configSN->Bound());
        dialogs_->Register(station_.logCfg, logCfg, &logCfg->Bound());
        dialogs_->Register(station_.rdSet, rdSet, &rdSet->Bound());
        dialogs_->Register(station_.setAdr, setAdr, &setAdr->Bound());
    }
    for (Binder* b : {&configSN->Bound(), &logCfg->Bound(), &rdSet->Bound(), &setAdr->Bound()}) {
        b->afterAction = [this] { SyncAll(); };
        extraBinders_.push_back(b);
    }
}

void Program::WireKeysAndTimers() {
    main_->onKeyPress = [this](int key) {
        station_.Guarded([this, key] {
            FormKeyPress(station_, key == 0 ? Key::Space : key == 1 ? Key::Enter : Key::Other);
        });
        SyncAll();
    };
    main_->onTimer1 = [this] {
        bool changed = false;
        station_.Guarded([&] {
            changed = Timer1Timer(station_);
            liveReporter_->Tick();
        });
        return changed;
    };
    main_->onTimer2 = [this] {
        bool changed = false;
        // A stream runs on Timer2's ticks alone, with Timer1 at rest: the line's page
        // follows its percent from here.
        station_.Guarded([&] {
            changed = Timer2Timer(station_);
            liveReporter_->Tick();
        });
        return changed;
    };
}

Program::~Program() {
    EachQtEntry(station_.seams, [](std::function<void()>& after) { after = nullptr; });
    if (dialogs_) dialogs_->beforeModal = nullptr;
    extraBinders_.clear();
    binders_.clear();
    main_.reset(); // the secondary windows are its children
}

std::vector<QWidget*> Program::Windows() const {
    std::vector<QWidget*> out;
    for (const auto& w : windows_)
        out.push_back(w.data());
    return out;
}

void Program::AddWindowModel(ControlSet& set, QWidget* window) {
    auto binder = std::make_unique<Binder>(set, window);
    binder->afterAction = [this] { SyncAll(); };
    if (dialogs_)
        if (auto* d = qobject_cast<QDialog*>(window)) dialogs_->Register(set, d, binder.get());
    binders_.push_back(std::move(binder));
}

// Run where any model may have moved without a touch (after an operator action, whose
// handler may change another window's model; before a message box; after the start-up),
// so every window is touched first.
void Program::SyncAll() {
    EachBinder(main_->PanelBinder(), binders_, extraBinders_, [](Binder& b) {
        b.Set().Touch();
        b.Sync();
    });
    // Whatever moved the models may have started work.
    main_->WakeTimers();
}

void Program::TimerWaker::OperationStarted(int /*channel*/, Operation /*operation*/) {
    if (program.main_) program.main_->WakeTimers();
}

void Program::PortsChanged() {
    if (stopCode_) return;
    station_.Guarded([this] { tqv::PortsChanged(station_); });
    SyncAll();
}

void Program::Start() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = main_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        main_->move(frame.topLeft());
    }
    // Shown first, so that a message box of the start-up stands over the main window;
    // nothing is painted before the start-up has relabelled it (a message box syncs the
    // windows before it opens).
    main_->show();
    try {
        station_.Guarded([this] { FormShow(station_); });
    } catch (const std::exception& e) {
        // Start-up goes on whatever happens: the operator sees why and can still work.
        station_.env.Error(e.what());
    }
    SyncAll();
}

namespace {

// Closes the boxes and dialogs that stand open, the top one first. True when there was one.
bool CloseModalWindows() {
    bool any = false;
    // Bounded: a window that refuses to close must not hold the stop in this loop.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        any = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    return any;
}

} // namespace

void Program::StopOnSignal(int exitCode) {
    if (stopCode_) return;
    stopCode_ = exitCode;
    CloseModalWindows();
    QTimer::singleShot(0, main_.get(), [this] { FinishStopWhenUnwound(); });
}

void Program::FinishStopWhenUnwound() {
    if (stopped_) return;
    // A box or dialog is still open, or its loop has not returned to the one the program
    // runs in: the handler that opened it must finish first.
    const int level = QThread::currentThread()->loopLevel();
    if (CloseModalWindows() || level > (mainLoop_ ? 1 : 0)) {
        QTimer::singleShot(10, main_.get(), [this] { FinishStopWhenUnwound(); });
        return;
    }
    QCoreApplication::exit(FinishStop());
}

int Program::FinishStop() {
    if (!stopped_) {
        stopped_ = true;
        // The close box's way: FormClose closes the ports and writes the log. A close it
        // refuses (the operator's file could not be written) ends the program all the
        // same: the working file keeps the lines for the next start.
        main_->close();
    }
    return stopCode_.value_or(0);
}

void Program::OpenProject(const std::string& path) {
    station_.Guarded([this, &path] { LoadBrenikProject(station_, path); });
    SyncAll();
}

} // namespace tqv
