#include "gui/program.h"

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

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>

namespace tqv {

void SetApplicationTitle(Edition edition) {
    QCoreApplication::setApplicationName(QString::fromUtf8(msg::AppTitle(edition)));
}

Program::Program(Edition edition, Seams& seams, QtDialogs* dialogs)
    : station_(edition, seams), dialogs_(dialogs) {
    main_ = std::make_unique<TQVProgrammer>(station_.panel);
    main_->PanelBinder().afterAction = [this] { SyncAll(); };
    main_->onClose = [this] {
        try {
            return FormClose(station_);
        } catch (const std::exception& e) {
            // A fault in the close must not trap the operator in the program.
            station_.env.Error(e.what());
            return true;
        }
    };
    QWidget* parent = main_.get();
    windows_.emplace_back(main_.get());
    auto* about = new TAboutForm(station_, parent);
    windows_.emplace_back(about);
    // The About box has no behaviour of its own: Help > About only shows it.
    station_.panel.About1.onClick = station_.Handler([about] { about->exec(); });
    windows_.emplace_back(new TChipSeltForm(station_, parent));
    auto* configSN = new TConfigSNForm(station_, parent);
    windows_.emplace_back(configSN);
    windows_.emplace_back(new TLogCfgForm(station_, parent));
    auto* dataView = new TDataViewForm(station_, parent);
    windows_.emplace_back(dataView);
    auto* rdSet = new TRdSetForm(station_, parent);
    windows_.emplace_back(rdSet);
    auto* setAdr = new TSetAdrForm(station_, parent);
    windows_.emplace_back(setAdr);
    if (dialogs_) {
        dialogs_->Register(station_.dataView, [dataView] { return dataView->RunModal(); });
        dialogs_->Register(station_.configSN, configSN, &configSN->Bound());
        dialogs_->Register(station_.rdSet, rdSet, &rdSet->Bound());
        dialogs_->Register(station_.setAdr, setAdr, &setAdr->Bound());
    }
    for (Binder* b : {&configSN->Bound(), &rdSet->Bound(), &setAdr->Bound()}) {
        b->afterAction = [this] { SyncAll(); };
        extraBinders_.push_back(b);
    }
    AttachHexViewer(main_->HexViewer(), station_);

    main_->onKeyPress = [this](int key) {
        station_.Guarded([this, key] {
            FormKeyPress(station_, key == 0 ? Key::Space : key == 1 ? Key::Enter : Key::Other);
        });
        SyncAll();
    };
    // The supervision ticks; the windows follow only when a tick changed something.
    QObject::connect(main_->Timer1(), &QTimer::timeout, main_.get(), [this] {
        bool changed = false;
        station_.Guarded([&] { changed = Timer1Timer(station_); });
        if (changed) SyncAll();
    });
    QObject::connect(main_->Timer2(), &QTimer::timeout, main_.get(), [this] {
        bool changed = false;
        station_.Guarded([&] { changed = Timer2Timer(station_); });
        if (changed) SyncAll();
    });
}

Program::~Program() {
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

void Program::SyncAll() {
    main_->PanelBinder().Sync();
    for (auto& b : binders_)
        b->Sync();
    for (Binder* b : extraBinders_)
        b->Sync();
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

void Program::OpenProject(const std::string& path) {
    station_.Guarded([this, &path] { LoadBrenikProject(station_, path); });
    SyncAll();
}

} // namespace tqv
