#include "app/station.h"

#include "core/format.h"

#include "app/chip_commands.h"
#include "app/data_commands.h"
#include "app/firmware_commands.h"
#include "app/link_commands.h"
#include "app/log_file.h"
#include "app/operations.h"
#include "app/project.h"
#include "app/serial_number.h"
#include "app/startup.h"
#include "app/supervision.h"
#include "core/errors.h"
#include "link/firmware_upgrade.h"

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
    WireLogFile(*this);
    WireOperations(*this);
    WireProjectCommands(*this);
    WireSupervision(*this);
    linkCtx.responses = &responses;
    linkCtx.outcomes.push_back(&serialNumberJobs);
    linkCtx.outcomes.push_back(&jobHints);
    linkCtx.firmware = &firmwareUpgrader;
    linkCtx.firmwareImage = &firmware;
    WireFirmwareCommands(*this);
    WireStartup(*this);
}

void Station::InitRunState() {
    InitChipProfile(chip);
    config.OptionFlags = 0;
    load.ChipSelected = false;
    load.DataLoaded = false;
    sums.ShowFileSum = false;
    project.ProjectReserved1 = 0;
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

void Station::SerialNumberJobs::OperationEnded(const OperationOutcome& outcome) {
    SerialNumberJobEnded(st, st.Channel(outcome.channel), outcome.ok);
}

namespace {

// What makes one job another: the chip, the data file and its sums, the range. A
// chip's own serial number does not: it is the same job with four bytes of its own.
std::string JobSignature(const Station& st) {
    return Fmt("%s|%x|%x|%u|%x|%x|%x|", st.chip.ChipName.c_str(), uint32_t{st.chip.FamilyCode},
               uint32_t{st.chip.VariantCode}, st.chip.SizeKiB, st.load.RangeStart, st.load.RangeEnd,
               st.load.FileAccSum) +
           st.load.DataFileName;
}

} // namespace

void Station::JobHints::OperationEnded(const OperationOutcome& outcome) {
    ProgrammerChannel& ch = st.Channel(outcome.channel);
    if (outcome.operation == Operation::Download) {
        ch.DownloadedJob = outcome.ok ? JobSignature(st) : std::string();
        return;
    }
    // Only a run that burns the job the programmer holds can fail for holding another.
    if (outcome.operation != Operation::Auto || outcome.ok || !ch.Auto.UsesHeldJob) return;
    if (outcome.cause == Cause::Disconnect) return;
    if (ch.DownloadedJob != JobSignature(st)) st.log.WriteInfoC(ch.Number, st.env.T(*st.downloadHint));
}

std::string Station::Firmware::VersionText() const {
    return st.firmware.VersionText();
}

void Station::Firmware::StartFirmwareUpgrade(ProgrammerChannel& channel) {
    tqv::StartFirmwareUpgrade(st.linkCtx, channel);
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
