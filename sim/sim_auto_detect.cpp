// Automatic chip detection: a programmer that has been given its job (a configuration
// with AutoDetectCode 15 and the download after it) burns every chip put in its socket
// on its own and reports each one to the host with progress packets. The simulator puts
// a chip in every SimOptions::insertEveryMs; without that option it never does.

#include "sim/sim_programmer.h"

#include "core/chip_class.h"

#include <algorithm>
#include <vector>

namespace tqv::sim {

namespace {

constexpr uint8_t AutoDetectOn = 15;

// The steps of a burn as the configuration's operation flags name them, from the wire
// layout (the host's own constants are not used, so that a wrong one shows here).
constexpr uint8_t StepErase = 0x01;
constexpr uint8_t StepBlank = 0x02;
constexpr uint8_t StepNoProgram = 0x04;
constexpr uint8_t StepNoVerify = 0x08;

uint16_t KiBField(uint64_t bytes) {
    return static_cast<uint16_t>(std::clamp<uint64_t>((bytes + 1023) / 1024, 1, 0xFFFF));
}

} // namespace

void SimProgrammer::ArmAutoDetect(const Settings& config) {
    autoDetect_ = options_.insertEveryMs > 0 && config.AutoDetectCode == AutoDetectOn;
    jobReady_ = false;
}

void SimProgrammer::JobDownloaded() {
    if (!autoDetect_) return;
    jobReady_ = true;
    sinceInsertMs_ = 0;
}

std::optional<uint32_t> SimProgrammer::MsUntilInsertion() const {
    if (!jobReady_) return std::nullopt;
    return options_.insertEveryMs - std::min(sinceInsertMs_, options_.insertEveryMs);
}

void SimProgrammer::AutoDetectElapse(uint32_t milliseconds) {
    if (!jobReady_ || !settings_ || silent_ || closing_) return;
    sinceInsertMs_ += milliseconds;
    // A chip goes in only between the host's transfers, and one at a time: a host that
    // was away for a while finds one report, not a backlog.
    if (sinceInsertMs_ < options_.insertEveryMs || mode_ != Mode::Framed) return;
    sinceInsertMs_ = 0;
    BurnInsertedChip();
}

// One chip, as the last configuration says: its size, its steps, its expected content
// (the downloaded data). The first step that fails ends the burn with its code.
void SimProgrammer::BurnInsertedChip() {
    const Settings s = *settings_;
    const uint64_t length =
        std::min<uint64_t>(s.ChipSize != 0 ? s.ChipSize : uint64_t{s.SizeKiB} * 1024, chip_.Capacity());
    const uint16_t kib = KiBField(length);
    const uint8_t steps = s.OperationFlags;
    const uint8_t fail = options_.faults.errorCode;
    NewChip(chip_.Capacity());
    ++autoBurns_;

    SendInfo32(PhaseInitial, kib);
    uint8_t result = StatusAck;
    if (steps & StepBlank) {
        SendInfo(PhaseBlankCheck, 0, 0, kib);
        if (Fails(Operation::BlankCheck))
            result = fail;
        else if (!chip_.Blank())
            result = StatusNotBlank;
    }
    if (result == StatusAck && (steps & StepErase)) {
        SendInfo(PhaseErase, 0, 0, kib);
        if (Fails(Operation::Erase))
            result = fail;
        else
            chip_.Erase();
    }
    std::vector<uint8_t> page(ChipMemory::PageBytes);
    if (result == StatusAck && !(steps & StepNoProgram)) {
        SendInfo(PhaseProgram, 0, 0, kib);
        if (Fails(Operation::Program)) {
            result = fail;
        } else {
            const bool nor = ClassOf(s.FamilyCode) == ChipClass::SpiFlash;
            for (uint64_t at = 0; at < length; at += page.size()) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(page.size(), length - at));
                download_.Read(at, page.data(), n);
                chip_.Write(at, page.data(), n, nor);
            }
            SendInfo(PhaseProgram, 0, kib, kib);
        }
    }
    if (result == StatusAck && !(steps & StepNoVerify)) {
        SendInfo(PhaseVerify, 0, 0, kib);
        std::vector<uint8_t> want(page.size());
        if (Fails(Operation::Verify)) result = fail;
        for (uint64_t at = 0; result == StatusAck && at < length; at += page.size()) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(page.size(), length - at));
            download_.Read(at, want.data(), n);
            chip_.Read(at, page.data(), n);
            if (!std::equal(want.begin(), want.begin() + static_cast<long>(n), page.begin()))
                result = StatusDataVerify;
        }
    }
    if (result == StatusAck) {
        statusRegs_[0] = s.StatusBytes[0];
        statusRegs_[1] = s.StatusBytes[1];
    }
    SendInfo(PhaseComplete, result, 0, 0);
}

} // namespace tqv::sim
