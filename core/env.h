#pragma once
// What every handler of the core works with besides the records: the edition, the main
// window's panel, the log and the seams. Station (app/) owns one and hands it down.

#include "core/edition.h"
#include "core/info_log.h"
#include "core/panel.h"
#include "core/seams.h"
#include "core/texts.h"

namespace tqv {

struct Seams {
    UiEffects& ui;
    Clock& clock;
    RandomSource& random;
    FileDialogs& files;
    Dialogs& dialogs;
    SerialPort& port1;
    SerialPort& port2;
    PortSource& ports;
    // Deferred calls; without one a deferred call runs at once.
    Scheduler* scheduler = nullptr;
};

struct Env {
    Edition edition;
    Panel& panel;
    InfoLog& log;
    Seams& seams;

    const char* T(const Message& m) const { return m(edition); }
    void Info(const std::string& text) const { seams.ui.MessageBox(BoxIcon::Information, text); }
    void Error(const std::string& text) const { seams.ui.MessageBox(BoxIcon::Error, text); }
};

} // namespace tqv
