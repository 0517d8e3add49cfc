#include "app/operations.h"

#include "app/dialogs.h"
#include "app/serial_number.h"
#include "app/station.h"
#include "core/format.h"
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

void Log(Station& st, const Message& m, int channel) {
    st.log.WriteInfo(Fmt(st.env.T(m), channel));
}

int32_t Ticks(uint32_t value) {
    return static_cast<int32_t>(value);
}

void StartAuto(Station& st, ProgrammerChannel& ch) {
    LinkContext& ctx = st.linkCtx;
    const ChipProfile& chip = ch.Setup.Chip;
    ch.RxCount = 0;
    ch.Streaming = false;
    ch.AutoSequence = true;
    ch.TickGauge = false;
    if (IsEeprom(ClassOf(chip.FamilyCode))) {
        // EEPROMs are written over as they are: there is no erase step.
        ch.StateCode = StProgramBlock;
        Log(st, msg::StartAutoWrite, ch.Number);
        BeginOperation(ctx, ch, 500, chip.SizeKiB);
        SendProgramBlock(ctx, ch, 0);
    } else if (st.panel.EnEraseChk.checked) {
        Log(st, msg::StartAutoErase, ch.Number);
        ch.StateCode = StErase;
        ch.TickGauge = true;
        BeginOperation(ctx, ch, Ticks(chip.EraseTime * 5u), 0);
        SendChipOp(ctx, ch, CmdChipOp, OpErase);
    } else {
        Log(st, msg::StartAutoWrite, ch.Number);
        BeginOperation(ctx, ch, 500, chip.SizeKiB);
        if (chip.LargeFlash) {
            // The automatic run starts its stream with the short layout, the program
            // command with the long one.
            ch.StateCode = StStreamProgram;
            ch.UsesHeldJob = true;
            SendStreamStartShort(ctx, ch, CmdStreamProgram);
        } else {
            ch.StateCode = StProgramBlock;
            SendProgramBlock(ctx, ch, 0);
        }
    }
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

void StartOn(Station& st, ProgrammerChannel& ch, MultiOp op, const std::optional<ChipNumber>& number) {
    LinkContext& ctx = st.linkCtx;
    const int n = ch.Number;
    StartJob(ctx, ch, JobOf(op));
    if (number) GiveJobSerialNumber(st, ch, *number);
    const ChipProfile& chip = ch.Setup.Chip;
    switch (op) {
    case MultiOp::Download:
        ch.RxCount = 0;
        ch.StateCode = StConfig;
        Log(st, msg::StartDownload, n);
        BeginOperation(ctx, ch, 500, 0);
        SendConfig(ctx, ch, chip.LargeFlash ? ConfigArgumentLargeFlash : 0);
        return;
    case MultiOp::Auto:
        StartAuto(st, ch);
        return;
    case MultiOp::BlankCheck:
        ch.RxCount = 0;
        ch.TickGauge = true;
        ch.AutoSequence = false;
        ch.StateCode = StBlankCheck;
        Log(st, msg::StartBlankCheck, n);
        BeginOperation(ctx, ch, Ticks(chip.SizeKiB / 5 + 500), 0);
        SendChipOp(ctx, ch, CmdChipOp, OpBlankCheck);
        return;
    case MultiOp::Erase:
        ch.RxCount = 0;
        ch.TickGauge = true;
        ch.AutoSequence = false;
        ch.StateCode = StErase;
        Log(st, msg::StartErase, n);
        BeginOperation(ctx, ch, Ticks(chip.EraseTime * 5u), 0);
        SendChipOp(ctx, ch, CmdChipOp, OpErase);
        return;
    case MultiOp::Program:
        ch.RxCount = 0;
        ch.Streaming = false;
        ch.TickGauge = false;
        ch.AutoSequence = false;
        ch.StateCode = chip.LargeFlash ? StStreamProgram : StProgramBlock;
        Log(st, msg::StartProgram, n);
        BeginOperation(ctx, ch, 500, chip.SizeKiB);
        if (chip.LargeFlash)
            SendStreamStart(ctx, ch, CmdStreamProgram);
        else
            SendProgramBlock(ctx, ch, 0);
        return;
    case MultiOp::Verify:
        ch.RxCount = 0;
        ch.TickGauge = true;
        ch.AutoSequence = false;
        ch.StateCode = StVerify;
        Log(st, msg::StartVerify, n);
        BeginOperation(ctx, ch, Ticks(chip.SizeKiB / 3 + 500), 0);
        SendChipOp(ctx, ch, CmdChipOp, OpVerify);
        return;
    }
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
    uint32_t readKiB = 0;
    if (ClassOf(chip.FamilyCode) != ChipClass::SpiFlash) {
        st.load.ReadSize = chip.ChipCapacity;
        readKiB = chip.SizeKiB != 0 ? chip.ChipCapacity / 1024 : 1;
    } else {
        // Closed other than by OK, the dialog leaves the last confirmed size.
        ShowRdSetForm(st);
        if (st.load.ReadSize == 0) {
            // Nothing was ever chosen: a read of nothing would only time out.
            st.log.WriteInfo(st.env.T(msg::ReadSizeUnset));
            return;
        }
        readKiB = st.load.ReadSize / 1024 + (st.load.ReadSize % 1024 ? 1 : 0);
    }
    ProgrammerChannel& ch = st.channel1;
    LinkContext& ctx = st.linkCtx;
    CollectConfig(st.linkCtx);
    StartJob(ctx, ch, Operation::ReadChip);
    BeginOperation(ctx, ch, 500, readKiB);
    ch.TickGauge = false;
    st.log.WriteInfo(st.env.T(msg::StartReadChip));
    ch.RxCount = 0;
    if (ClassOf(chip.FamilyCode) == ChipClass::SpiFlash && chip.LargeFlash) {
        ch.StateCode = StStreamRead;
        SendStreamStart(ctx, ch, CmdStreamRead);
    } else {
        ch.StateCode = StReadBlock;
        SendChipOp(ctx, ch, CmdReadBlock, 0);
    }
}

void ReadChipIDandStatus1Click(Station& st) {
    if (!Channel1Ready(st)) return;
    ProgrammerChannel& ch = st.channel1;
    LinkContext& ctx = st.linkCtx;
    CollectConfig(st.linkCtx);
    StartJob(ctx, ch, Operation::ReadId);
    BeginOperation(ctx, ch, 500, 0);
    ch.RxCount = 0;
    ch.TickGauge = true;
    st.log.WriteInfo(st.env.T(msg::StartReadId));
    ch.StateCode = StReadId;
    SendChipOp(ctx, ch, CmdChipOp, OpReadId);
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
    LinkContext& ctx = st.linkCtx;
    CollectConfig(st.linkCtx);
    StartJob(ctx, ch, Operation::AddressWrite);
    ch.RxCount = 0;
    ch.TickGauge = true;
    ch.StateCode = StWriteAddress;
    ch.AutoSequence = false;
    st.log.WriteInfo(st.env.T(msg::StartWriteAddress));
    BeginOperation(ctx, ch, 500, 0);
    SendWriteAddress(ctx, w.AddrWriteStart, w.AddrWriteData);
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
