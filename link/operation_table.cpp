#include "link/operation_table.h"

#include "core/format.h"
#include "link/firmware_upgrade.h"
#include "link/reporting.h"
#include "link/requests.h"

#include <iterator>

namespace tqv {

int32_t EraseAllowance(const ChipProfile& chip) {
    return static_cast<int32_t>(chip.EraseTime * 5u);
}
int32_t BlankCheckAllowance(const ChipProfile& chip) {
    return static_cast<int32_t>(chip.SizeKiB / 5 + 500);
}
int32_t VerifyAllowance(const ChipProfile& chip) {
    return static_cast<int32_t>(chip.SizeKiB / 3 + 500);
}

namespace {

int32_t RequestAnswer(const ChipProfile&) {
    return RequestAnswerTicks;
}
int32_t StreamBlockSum(const ChipProfile&) {
    return StreamBlockSumTicks;
}

uint32_t ChipKiB(const LinkContext&, const ProgrammerChannel& ch) {
    return ch.Setup.Chip.SizeKiB;
}
// A download counts at least one KiB, so a chip below 1 KiB still sends its block.
uint32_t DownloadKiB(const LinkContext&, const ProgrammerChannel& ch) {
    return ch.Setup.Chip.SizeKiB == 0 ? 1 : ch.Setup.Chip.SizeKiB;
}
uint32_t ReadKiB(const LinkContext&, const ProgrammerChannel& ch) {
    const JobSetup& job = ch.Setup;
    const ChipProfile& chip = job.Chip;
    if (ClassOf(chip.FamilyCode) == ChipClass::SpiFlash)
        return job.ReadSize / 1024 + (job.ReadSize % 1024 ? 1 : 0);
    return chip.SizeKiB != 0 ? chip.ChipCapacity / 1024 : 1;
}

// One more than the blocks sent when the end is a whole block away: the loader counts
// that way.
uint32_t FirmwareBlocks(const LinkContext& ctx, const ProgrammerChannel&) {
    const FirmwareState& fw = *ctx.firmwareImage;
    const int32_t units = int32_t{fw.FirmwareEndAddress} - int32_t{fw.FirmwareStartAddress};
    return static_cast<uint32_t>(units / static_cast<int32_t>(FirmwareBlockUnits) + 1);
}

bool StreamsProgramming(const ChipProfile& chip) {
    return chip.LargeFlash;
}
// An EEPROM is written in blocks whatever else its row says.
bool StreamsAutoWrite(const ChipProfile& chip) {
    return !IsEeprom(ClassOf(chip.FamilyCode)) && chip.LargeFlash;
}
bool StreamsRead(const ChipProfile& chip) {
    return ClassOf(chip.FamilyCode) == ChipClass::SpiFlash && chip.LargeFlash;
}

void SendDownloadConfig(LinkContext& ctx, ProgrammerChannel& ch) {
    SendConfig(ctx, ch, ch.Setup.Chip.LargeFlash ? ConfigArgumentLargeFlash : 0);
}
void SendFirstDownloadBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.Download.FirstStreamBlock = false;
    SendDownloadBlock(ctx, ch, 0);
}
// The stream start is answered like a block: that first answer carries no sum.
// cppcheck-suppress constParameterCallback ; every request has the one signature of the row
void SendDownloadStreamStart(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.Download.FirstStreamBlock = true;
    SendStreamStartShort(ctx, ch, CmdStreamDownload);
}
void SendBlankCheck(LinkContext& ctx, ProgrammerChannel& ch) {
    SendChipOp(ctx, ch, CmdChipOp, OpBlankCheck);
}
void SendErase(LinkContext& ctx, ProgrammerChannel& ch) {
    SendChipOp(ctx, ch, CmdChipOp, OpErase);
}
void SendFirstProgramBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    SendProgramBlock(ctx, ch, 0);
}
void SendProgramStreamStart(LinkContext& ctx, ProgrammerChannel& ch) {
    SendStreamStart(ctx, ch, CmdStreamProgram);
}
// The automatic run starts its stream with the short layout, the program command with
// the long one: the programmer burns the job it was given by the last download.
// cppcheck-suppress constParameterCallback ; every request has the one signature of the row
void SendHeldJobStreamStart(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.Auto.UsesHeldJob = true;
    SendStreamStartShort(ctx, ch, CmdStreamProgram);
}
void SendVerify(LinkContext& ctx, ProgrammerChannel& ch) {
    SendChipOp(ctx, ch, CmdChipOp, OpVerify);
}
void SendFirstReadBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    SendChipOp(ctx, ch, CmdReadBlock, 0);
}
void SendReadStreamStart(LinkContext& ctx, ProgrammerChannel& ch) {
    SendStreamStart(ctx, ch, CmdStreamRead);
}
void SendReadId(LinkContext& ctx, ProgrammerChannel& ch) {
    SendChipOp(ctx, ch, CmdChipOp, OpReadId);
}
// cppcheck-suppress constParameterCallback ; every request has the one signature of the row
void SendJobAddressWrite(LinkContext& ctx, ProgrammerChannel& ch) {
    SendWriteAddress(ctx, ch.Setup.WriteStart, ch.Setup.WriteData);
}
// The blocks count from the image's start address, and the gauge from its second one.
void SendFirstFirmwareBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.ProgressCount = ctx.firmwareImage->FirmwareStartAddress;
    ctx.GaugeOf(ch).progress = 2;
    SendFirmwareBlock(ctx, ch, ch.ProgressCount);
}

using enum Step;
constexpr auto Off = GaugeTicks::Off;
constexpr auto On = GaugeTicks::On;
constexpr auto AsBefore = GaugeTicks::AsBefore;
constexpr auto Afresh = Arming::Afresh;
constexpr auto Continue = Arming::Continue;
constexpr auto NoLine = LineForm::None;
constexpr auto Numbered = LineForm::Numbered;
constexpr auto Plain = LineForm::Plain;
constexpr auto OnChannel = LineForm::OnChannel;

// clang-format off
constexpr StepRow Steps[] = {
    // step             state             line                        form       allowance            gauge     arm       progress        request                  next               burn   streamed           streams
    {None,              StIdle,           nullptr,                    NoLine,    RequestAnswer,       Off,      Afresh,   nullptr,        nullptr,                 None,              false, None,              nullptr},
    {Download,          StConfig,         &msg::StartDownload,        Numbered,  RequestAnswer,       AsBefore, Afresh,   nullptr,        SendDownloadConfig,      None,              false, None,              nullptr},
    {DownloadBlocks,    StBlockDownload,  nullptr,                    NoLine,    RequestAnswer,       AsBefore, Continue, DownloadKiB,    SendFirstDownloadBlock,  None,              false, None,              nullptr},
    {DownloadStream,    StStreamDownload, nullptr,                    NoLine,    StreamBlockSum,      AsBefore, Continue, DownloadKiB,    SendDownloadStreamStart, None,              false, None,              nullptr},
    {BlankCheck,        StBlankCheck,     &msg::StartBlankCheck,      Numbered,  BlankCheckAllowance, On,       Afresh,   nullptr,        SendBlankCheck,          None,              false, None,              nullptr},
    {Erase,             StErase,          &msg::StartErase,           Numbered,  EraseAllowance,      On,       Afresh,   nullptr,        SendErase,               None,              false, None,              nullptr},
    {ProgramBlocks,     StProgramBlock,   &msg::StartProgram,         Numbered,  RequestAnswer,       Off,      Afresh,   ChipKiB,        SendFirstProgramBlock,   None,              false, ProgramStream,     StreamsProgramming},
    {ProgramStream,     StStreamProgram,  &msg::StartProgram,         Numbered,  RequestAnswer,       Off,      Afresh,   ChipKiB,        SendProgramStreamStart,  None,              false, None,              nullptr},
    {Verify,            StVerify,         &msg::StartVerify,          Numbered,  VerifyAllowance,     On,       Afresh,   nullptr,        SendVerify,              None,              false, None,              nullptr},
    {ReadBlocks,        StReadBlock,      &msg::StartReadChip,        Plain,     RequestAnswer,       Off,      Afresh,   ReadKiB,        SendFirstReadBlock,      None,              false, ReadStream,        StreamsRead},
    {ReadStream,        StStreamRead,     &msg::StartReadChip,        Plain,     RequestAnswer,       Off,      Afresh,   ReadKiB,        SendReadStreamStart,     None,              false, None,              nullptr},
    {ReadId,            StReadId,         &msg::StartReadId,          Plain,     RequestAnswer,       On,       Afresh,   nullptr,        SendReadId,              None,              false, None,              nullptr},
    {ChipIdCheck,       StReadId,         &msg::StartReadIdOn,        Numbered,  RequestAnswer,       On,       Afresh,   nullptr,        SendReadId,              None,              false, None,              nullptr},
    {AddressWrite,      StWriteAddress,   &msg::StartWriteAddress,    Plain,     RequestAnswer,       On,       Afresh,   nullptr,        SendJobAddressWrite,     None,              false, None,              nullptr},
    {AutoErase,         StErase,          &msg::StartAutoErase,       Numbered,  EraseAllowance,      On,       Afresh,   nullptr,        SendErase,               AutoProgramBlocks, false, None,              nullptr},
    {AutoWriteBlocks,   StProgramBlock,   &msg::StartAutoWrite,       Numbered,  RequestAnswer,       Off,      Afresh,   ChipKiB,        SendFirstProgramBlock,   AutoVerify,        false, AutoWriteStream,   StreamsAutoWrite},
    {AutoWriteStream,   StStreamProgram,  &msg::StartAutoWrite,       Numbered,  RequestAnswer,       Off,      Afresh,   ChipKiB,        SendHeldJobStreamStart,  AutoVerify,        false, None,              nullptr},
    {AutoProgramBlocks, StProgramBlock,   &msg::ErasedDoProgramming,  OnChannel, RequestAnswer,       AsBefore, Afresh,   ChipKiB,        SendFirstProgramBlock,   AutoVerify,        false, AutoProgramStream, StreamsProgramming},
    {AutoProgramStream, StStreamProgram,  &msg::ErasedDoProgramming,  OnChannel, RequestAnswer,       AsBefore, Afresh,   ChipKiB,        SendProgramStreamStart,  AutoVerify,        false, None,              nullptr},
    {AutoVerify,        StVerify,         &msg::ProgrammedDoVerify,   OnChannel, VerifyAllowance,     AsBefore, Afresh,   nullptr,        SendVerify,              None,              true,  None,              nullptr},
    {FirmwareUpgrade,   StFirmware,       &msg::FirmwareUpgradeStart, Numbered,  RequestAnswer,       Off,      Afresh,   FirmwareBlocks, SendFirstFirmwareBlock,  None,              false, None,              nullptr},
};
// clang-format on

void WriteLine(LinkContext& ctx, const ProgrammerChannel& ch, const StepRow& row) {
    InfoLog& log = ctx.env.log;
    switch (row.Form) {
    case LineForm::None:
        return;
    case LineForm::Numbered:
        log.WriteInfo(Fmt(ctx.env.T(*row.Line), ch.Number));
        return;
    case LineForm::Plain:
        log.WriteInfo(ctx.env.T(*row.Line));
        return;
    case LineForm::OnChannel:
        log.WriteInfoC(ch.Number, ctx.env.T(*row.Line));
        return;
    }
}

void SetTicks(ProgrammerChannel& ch, GaugeTicks ticks) {
    switch (ticks) {
    case GaugeTicks::Off:
        ch.TickGauge = false;
        return;
    case GaugeTicks::On:
        ch.TickGauge = true;
        return;
    case GaugeTicks::AsBefore:
        return;
    }
}

} // namespace

const StepRow* StepRows(size_t& count) {
    count = std::size(Steps);
    return Steps;
}

const StepRow& RowOf(Step step) {
    for (const StepRow& row : Steps)
        if (row.Name == step) return row;
    return Steps[0];
}

const StepRow& RowFor(Step step, const ChipProfile& chip) {
    const StepRow& row = RowOf(step);
    return row.Streams && row.Streams(chip) ? RowOf(row.Streamed) : row;
}

void StartStep(LinkContext& ctx, ProgrammerChannel& ch, Step step) {
    const StepRow& row = RowFor(step, ch.Setup.Chip);
    if (!row.Request) return;
    ch.RunningStep = row.Name;
    ch.StateCode = row.State;
    SetTicks(ch, row.Ticks);
    WriteLine(ctx, ch, row);
    const int32_t ticks = row.Allowance(ch.Setup.Chip);
    const uint32_t kib = row.ProgressTotal ? row.ProgressTotal(ctx, ch) : 0;
    switch (row.Arm) {
    case Arming::Afresh:
        BeginOperation(ctx, ch, ticks, kib);
        break;
    case Arming::Continue:
        ch.ProgressCount = 0;
        ch.ProgressTotal = kib;
        ch.TimeoutTicks = ticks;
        break;
    }
    row.Request(ctx, ch);
}

void StartOperation(LinkContext& ctx, ProgrammerChannel& ch, Step first) {
    ch.RxCount = 0;
    StartStep(ctx, ch, first);
}

bool StartNextStep(LinkContext& ctx, ProgrammerChannel& ch) {
    const Step next = RowOf(ch.RunningStep).Next;
    if (next == Step::None) return false;
    StartStep(ctx, ch, next);
    return true;
}

bool AutoSequence(const ProgrammerChannel& ch) {
    const StepRow& row = RowOf(ch.RunningStep);
    return row.Next != Step::None || row.EndsBurn;
}

} // namespace tqv
