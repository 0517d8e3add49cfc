#include "app/operations.h"

#include "app/dialogs.h"
#include "app/serial_number.h"
#include "app/station.h"
#include "core/format.h"
#include "link/operation_table.h"
#include "link/reporting.h"
#include "link/requests.h"
#include "link/responses.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tqv {

namespace {

bool SendsImage(Operation op) {
    return op == Operation::Download || op == Operation::Auto || op == Operation::Program;
}

// The channels whose running jobs match, as the message names them.
template <class Pred> std::string ChannelsAtWork(const Station& st, Pred uses) {
    std::string names;
    for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2}) {
        if (!ch->JobOpen || !Working(st.link, *ch) || !uses(ch->Job)) continue;
        if (!names.empty()) names += ", ";
        names += Fmt("C%d", ch->Number);
    }
    return names;
}

bool Refuse(Station& st, const std::string& names) {
    if (names.empty()) return false;
    st.env.Info(Fmt(st.env.T(msg::ImageInUse), names.c_str()));
    return true;
}

enum class MultiOp { Download, Auto, BlankCheck, Erase, Program, Verify };

bool NeedsData(MultiOp op) {
    return op == MultiOp::Download || op == MultiOp::Auto || op == MultiOp::Program || op == MultiOp::Verify;
}

// The first step of an automatic run: EEPROMs are written over as they are, with no
// erase step; other chips are erased first unless the operator left the erase out.
Step AutoFirstStep(const Station& st, const ChipProfile& chip) {
    if (IsEeprom(ClassOf(chip.FamilyCode)) || !st.panel.EnEraseChk.checked) return Step::AutoWriteBlocks;
    return Step::AutoErase;
}

Operation JobOf(MultiOp op) {
    switch (op) {
    case MultiOp::Download:
        return Operation::Download;
    case MultiOp::Auto:
        return Operation::Auto;
    case MultiOp::BlankCheck:
        return Operation::BlankCheck;
    case MultiOp::Erase:
        return Operation::Erase;
    case MultiOp::Program:
        return Operation::Program;
    case MultiOp::Verify:
        return Operation::Verify;
    }
    return Operation::None;
}

Step FirstStep(const Station& st, MultiOp op, const ChipProfile& chip) {
    switch (op) {
    case MultiOp::Download:
        return Step::Download;
    case MultiOp::Auto:
        return AutoFirstStep(st, chip);
    case MultiOp::BlankCheck:
        return Step::BlankCheck;
    case MultiOp::Erase:
        return Step::Erase;
    case MultiOp::Program:
        return Step::ProgramBlocks;
    case MultiOp::Verify:
        return Step::Verify;
    }
    return Step::None;
}

void StartOn(Station& st, ProgrammerChannel& ch, MultiOp op, const std::optional<ChipNumber>& number) {
    StartJob(st.linkCtx, ch, JobOf(op));
    if (number) GiveJobSerialNumber(st, ch, *number);
    StartOperation(st.linkCtx, ch, FirstStep(st, op, ch.Setup.Chip));
}

void MultiChannel(Station& st, MultiOp op) {
    if (!st.load.ChipSelected) {
        st.env.Info(st.env.T(msg::PleaseSelectChipType));
        return;
    }
    if (NeedsData(op) && !st.load.DataLoaded) {
        st.env.Info(st.env.T(msg::PleaseLoadDataFile));
        return;
    }
    // A chip read fills the image: a job started from it now would send half of each.
    if (SendsImage(JobOf(op)) &&
        Refuse(st, ChannelsAtWork(st, [](Operation o) { return o == Operation::ReadChip; })))
        return;
    CollectConfig(st.linkCtx);
    if (op == MultiOp::Download) st.link.StreamDownload = st.chip.LargeFlash;
    std::vector<ProgrammerChannel*> channels;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (Eligible(st, *ch)) channels.push_back(ch);
    // Each chip gets its own number, in the order the chips start.
    std::array<std::optional<ChipNumber>, 2> numbers;
    const bool numbered =
        (op == MultiOp::Auto || op == MultiOp::Program) && OnlineSerialNumbers(st.panel) && !channels.empty();
    if (numbered) {
        BeginNumberedRun(st);
        for (ProgrammerChannel* ch : channels)
            numbers[static_cast<size_t>(ch->Number - 1)] = TakeSerialNumber(st);
        DataRecords d = st.Data();
        ShowChecksums(d);
    }
    if (op == MultiOp::Auto) st.log.Direct(st.env.T(msg::AutoRule));
    for (ProgrammerChannel* ch : channels)
        StartOn(st, *ch, op, numbers[static_cast<size_t>(ch->Number - 1)]);
    if (channels.empty() && op != MultiOp::Download) st.log.WriteInfo(st.env.T(msg::PleaseConnectDeviceLine));
}

// Steps 1 and 2 of the channel-1 commands that answer with boxes.
bool Channel1Ready(Station& st) {
    if (!st.load.ChipSelected) {
        st.env.Info(st.env.T(msg::PleaseSelectChipType));
        return false;
    }
    if (!Eligible(st, st.channel1)) {
        st.env.Info(st.env.T(msg::PleaseConnectDeviceBox));
        return false;
    }
    return true;
}

} // namespace

bool RefusedWhileImageInUse(Station& st) {
    return Refuse(
        st, ChannelsAtWork(st, [](Operation op) { return SendsImage(op) || op == Operation::ReadChip; }));
}

bool Eligible(const Station& st, const ProgrammerChannel& ch) {
    // A streamed transfer runs with Busy clear; a command started on top of it would
    // break into the stream.
    return ch.Connected && !Working(st.link, ch);
}

void SpdBtnDownLoadClick(Station& st) {
    MultiChannel(st, MultiOp::Download);
}
void SpdBtnAutoPClick(Station& st) {
    MultiChannel(st, MultiOp::Auto);
}
void BlankCheck1Click(Station& st) {
    MultiChannel(st, MultiOp::BlankCheck);
}
void SpdBtnEraseClick(Station& st) {
    MultiChannel(st, MultiOp::Erase);
}
void SpdBtnProgClick(Station& st) {
    MultiChannel(st, MultiOp::Program);
}
void SpdBtnVerifyClick(Station& st) {
    MultiChannel(st, MultiOp::Verify);
}

void SpeedButtonRDClick(Station& st) {
    if (RefusedWhileImageInUse(st) || !Channel1Ready(st)) return;
    const ChipProfile& chip = st.chip;
    if (ClassOf(chip.FamilyCode) != ChipClass::SpiFlash) {
        st.load.ReadSize = chip.ChipCapacity;
    } else {
        // Closed other than by OK, the dialog leaves the last confirmed size.
        ShowRdSetForm(st);
        if (st.load.ReadSize == 0) {
            // Nothing was ever chosen: a read of nothing would only time out.
            st.log.WriteInfo(st.env.T(msg::ReadSizeUnset));
            return;
        }
    }
    // What the job reads, and the KiB it counts, come with its copy of the read size.
    ProgrammerChannel& ch = st.channel1;
    CollectConfig(st.linkCtx);
    StartJob(st.linkCtx, ch, Operation::ReadChip);
    StartOperation(st.linkCtx, ch, Step::ReadBlocks);
}

void ReadChipIDandStatus1Click(Station& st) {
    if (!Channel1Ready(st)) return;
    CollectConfig(st.linkCtx);
    StartJob(st.linkCtx, st.channel1, Operation::ReadId);
    StartOperation(st.linkCtx, st.channel1, Step::ReadId);
}

void AddressWrite1Click(Station& st) {
    // Both editions say these two in English.
    if (!st.load.ChipSelected) {
        st.env.Info(msg::PleaseSelectChipType.en);
        return;
    }
    ProgrammerChannel& ch = st.channel1;
    if (!Eligible(st, ch)) {
        st.log.WriteInfo(msg::PleaseConnectDeviceLine.en);
        return;
    }
    if (ShowSetAdrForm(st) != Window::Result::Ok) return;
    const AddressWriteData& w = st.addressWrite;
    if (w.AddrWriteLength == 0 || w.AddrWriteData.size() != w.AddrWriteLength ||
        w.AddrWriteData.size() > WriteAddressMaxData)
        return;
    CollectConfig(st.linkCtx);
    StartJob(st.linkCtx, ch, Operation::AddressWrite);
    ch.Setup.WriteStart = w.AddrWriteStart;
    ch.Setup.WriteData = w.AddrWriteData;
    StartOperation(st.linkCtx, ch, Step::AddressWrite);
}

void FormKeyPress(Station& st, Key key) {
    if (key == Key::Other || !st.panel.SpdBtnAutoP.enabled) return;
    SpdBtnAutoPClick(st);
}

void WireOperations(Station& st) {
    Panel& p = st.panel;
    auto both = [&st](Button& tool, Button& entry, void (*handler)(Station&)) {
        tool.onClick = entry.onClick = st.Handler([&st, handler] { handler(st); });
    };
    both(p.SpdBtnDownLoad, p.DownloadToProgrammer1, SpdBtnDownLoadClick);
    both(p.SpdBtnAutoP, p.AutoProgramming1, SpdBtnAutoPClick);
    both(p.SpdBtnBlkChk, p.BlankCheck1, BlankCheck1Click);
    both(p.SpdBtnErase, p.EraseChip1, SpdBtnEraseClick);
    both(p.SpdBtnProg, p.Programming1, SpdBtnProgClick);
    both(p.SpdBtnVerify, p.Verification1, SpdBtnVerifyClick);
    both(p.SpeedButtonRD, p.ReadTargetChipMemory1, SpeedButtonRDClick);
    p.ReadChipIDandStatus1.onClick = st.Handler([&st] { ReadChipIDandStatus1Click(st); });
    p.AddressWrite1.onClick = st.Handler([&st] { AddressWrite1Click(st); });
}

} // namespace tqv
