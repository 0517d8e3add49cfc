#include "app/station.h"

#include "app/chip_commands.h"
#include "app/data_commands.h"
#include "app/link_commands.h"
#include "app/operations.h"
#include "app/serial_number.h"
#include "app/supervision.h"
#include "app/startup.h"
#include "core/errors.h"

namespace tqv {

Station::Station(Edition e, Seams& s)
    : edition(e), seams(s), log(panel.InfoMemo, s.clock, e), env{e, panel, log, s} {
    InitPanel(panel);
    BindChannel(channel1, 1, &seams.port1, &panel.GaugeBar1);
    BindChannel(channel2, 2, &seams.port2, &panel.GaugeBar2);
    WireChipCommands(*this);
    WireDataCommands(*this);
    WireLinkCommands(*this);
    WireDialogs(*this);
    WireOperations(*this);
    WireSupervision(*this);
    linkCtx.responses = &responses;
    linkCtx.serialNumbers = &serialNumbers;
    WireStartup(*this);
}

void Station::InitRunState() {
    InitChipProfile(chip);
    config.OptionFlags = 0;
    load.ChipSelected = false;
    load.DataLoaded = false;
    sums.ShowFileSum = false;
    link.StreamDownload = false;
    link.RawReadActive = false;
    link.RawReadCount = 0;
    load.RangeStart = 0;
    load.RangeEnd = 0;
    link.RememberedPort.clear();
    link.OkTotal = 0;
    link.NgTotal = 0;
    InitChannel(channel1);
    InitChannel(channel2);
    link.DevicesFound = 0;
    config.AutoDetectCode = 0;
    buffer.Erase();
}

void Station::SerialNumbers::AdvanceSerialNumber() {
    tqv::AdvanceSerialNumber(st);
}

void Station::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const CommandError& e) {
        env.Error(e.what());
    }
}

std::function<void()> Station::Handler(std::function<void()> handler) {
    return [this, h = std::move(handler)] { Guarded(h); };
}

} // namespace tqv
