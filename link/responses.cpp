#include "link/responses.h"

#include "chips/chip_id.h"
#include "core/format.h"
#include "data/data_reports.h"
#include "link/codec.h"
#include "link/firmware_upgrade.h"
#include "link/operation_table.h"
#include "link/reporting.h"
#include "link/requests.h"

#include <algorithm>
#include <cstring>

namespace tqv {

namespace {

void LogC(LinkContext& ctx, const ProgrammerChannel& ch, const std::string& text) {
    ctx.env.log.WriteInfoC(ch.Number, text);
}

// Payload bytes of the last answer actually received; what a short answer lacks reads
// as 0, never as the remains of an earlier packet.
size_t PayloadReceived(const ProgrammerChannel& ch) {
    const size_t overhead = PacketHeaderSize + PacketCrcSize;
    return ch.packetLength > overhead ? ch.packetLength - overhead : 0;
}
uint8_t PayloadByte(const ProgrammerChannel& ch, size_t i) {
    return i < PayloadReceived(ch) ? ch.PacketBuffer[PacketHeaderSize + i] : 0;
}

// Copies answer bytes into the image; what would fall beyond it is dropped.
void StoreInImage(DataBuffer& buffer, uint64_t offset, const uint8_t* data, size_t length) {
    if (offset >= DataBufferSize) return;
    std::memcpy(buffer.data() + offset, data,
                static_cast<size_t>(std::min<uint64_t>(length, DataBufferSize - offset)));
}

void Fail(LinkContext& ctx, ProgrammerChannel& ch, uint8_t code) {
    FinishOperation(ctx, ch, true, {Cause::Status, code, ResultText(ctx.env.edition, code), false});
    ReportResult(ctx, ch, code);
}

bool Channel1Only(ChannelState state) {
    return state == StReadBlock || state == StStreamRead || state == StWriteAddress;
}

} // namespace

void DispatchResponse(LinkContext& ctx, ProgrammerChannel& ch, const uint8_t* frame, size_t length) {
    // The decoder consumes its input; the frame stays as it was handed in.
    uint8_t input[FrameBufferSize];
    size_t inputLength = std::min(length, sizeof input);
    std::memcpy(input, frame, inputLength);
    size_t decoded = 0;
    if (DecodeFrame(input, inputLength, ch.PacketBuffer.data(), ch.PacketBuffer.size(), decoded) != DecodeOk)
        return;
    ch.packetLength = decoded;
    if (ch.PacketBuffer[0] == CmdInfo) {
        HandleInfoPacket(ctx, ch);
        return;
    }
    const uint8_t status = CheckPacket(ch.PacketBuffer.data(), decoded);
    if (!IsSuccess(status)) {
        if (ch.StateCode == StBlankCheck)
            OnBlankCheckResult(ctx, ch, status);
        else if (ch.StateCode == StFirmware)
            OnFirmwareBlockAnswer(ctx, ch, status);
        else if (ch.StateCode != StIdle)
            Fail(ctx, ch, status);
        return;
    }
    if (ch.Number != 1 && Channel1Only(ch.StateCode)) return;
    switch (ch.StateCode) {
    case StReadBlock:
        OnReadBlock(ctx, ch);
        break;
    case StConfig:
        OnConfigAck(ctx, ch);
        break;
    case StBlockDownload:
        OnDownloadBlockAck(ctx, ch);
        break;
    case StStreamDownload:
        OnStreamBlockAck(ctx, ch);
        break;
    case StBlankCheck:
        OnBlankCheckResult(ctx, ch, status);
        break;
    case StErase:
        OnEraseDone(ctx, ch);
        break;
    case StProgramBlock:
        OnProgramBlockAck(ctx, ch);
        break;
    case StStreamProgram:
        OnStreamProgramAck(ctx, ch);
        break;
    case StVerify:
        OnVerifyDone(ctx, ch);
        break;
    case StStreamRead:
        OnStreamReadAck(ctx, ch);
        break;
    case StWriteAddress:
        OnWriteAddressDone(ctx, ch);
        break;
    case StReadId:
        OnReadIdResult(ctx, ch);
        break;
    case StFirmware:
        OnFirmwareBlockAnswer(ctx, ch, status);
        break;
    case StIdle:
        break;
    }
}

void OnConfigAck(LinkContext& ctx, ProgrammerChannel& ch) {
    const uint32_t kib = ch.Setup.Chip.SizeKiB;
    Gauge& g = ctx.GaugeOf(ch);
    g.maximum = static_cast<int>(kib + 1);
    g.progress = 4;
    StartStep(ctx, ch, ch.Setup.StreamDownload ? Step::DownloadStream : Step::DownloadBlocks);
}

void OnDownloadBlockAck(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.ProgressCount += 4;
    ctx.GaugeOf(ch).progress = static_cast<int>(ch.ProgressCount + 4);
    if (ch.ProgressCount < ch.ProgressTotal) {
        SendDownloadBlock(ctx, ch, ch.ProgressCount);
        return;
    }
    FinishOperation(ctx, ch, false);
    SendEndRequest(ch, CmdDownloadEnd);
}

void OnStreamBlockAck(LinkContext& ctx, ProgrammerChannel& ch) {
    ctx.GaugeOf(ch).progress = static_cast<int>(ch.ProgressCount + StreamBlockKiB);
    if (ch.Download.FirstStreamBlock) {
        ch.Download.FirstStreamBlock = false;
        LogC(ctx, ch, ctx.env.T(msg::StartTransmitter));
        SendStreamBlock(ctx, ch);
        return;
    }
    // A sum answer too short to hold a sum cannot match one.
    if (PayloadReceived(ch) >= 4 && GetU32(ch.PacketBuffer.data() + PacketHeaderSize) == ch.BlockSum) {
        ch.ProgressCount += StreamBlockKiB;
        if (ch.ProgressCount < ch.ProgressTotal) {
            SendStreamBlock(ctx, ch);
            return;
        }
        FinishOperation(ctx, ch, false);
        SendEndRequest(ch, CmdDownloadEnd);
        return;
    }
    Fail(ctx, ch, StatusDataVerify);
}

void OnBlankCheckResult(LinkContext& ctx, ProgrammerChannel& ch, uint8_t status) {
    if (IsSuccess(status)) {
        LogC(ctx, ch, ctx.env.T(msg::ChipIsBlank));
        FinishOperation(ctx, ch, false);
    } else if (status == StatusNotBlank) {
        // A chip that holds data is an answer, not a failure of the check.
        LogC(ctx, ch, ctx.env.T(msg::ChipNotBlank));
        FinishOperation(ctx, ch, false, {Cause::None, status, ctx.env.T(msg::ChipNotBlank), true});
    } else {
        Fail(ctx, ch, status);
    }
}

void OnEraseDone(LinkContext& ctx, ProgrammerChannel& ch) {
    Gauge& g = ctx.GaugeOf(ch);
    g.progress = g.maximum;
    if (!StartNextStep(ctx, ch)) FinishOperation(ctx, ch, false);
}

void OnProgramBlockAck(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.ProgressCount += 4;
    ctx.GaugeOf(ch).progress = static_cast<int>(ch.ProgressCount + (ch.Number == 1 ? 1 : 0));
    if (ch.ProgressCount < ch.ProgressTotal) {
        SendProgramBlock(ctx, ch, ch.ProgressCount);
        return;
    }
    if (!StartNextStep(ctx, ch)) FinishOperation(ctx, ch, false);
}

void OnStreamProgramAck(LinkContext& /*ctx*/, ProgrammerChannel& ch) {
    // From here Timer2 feeds the chunks; the channel is neither supervised nor answered.
    ch.ProgressCount = 0;
    ch.Streaming = true;
    ch.TimeoutTicks = NotSupervised;
    ch.Busy = false;
    ch.StateCode = StIdle;
}

void FinishStreamProgram(LinkContext& ctx, ProgrammerChannel& ch) {
    ch.Streaming = false;
    if (!StartNextStep(ctx, ch)) FinishOperation(ctx, ch, false);
}

void OnVerifyDone(LinkContext& ctx, ProgrammerChannel& ch) {
    Gauge& g = ctx.GaugeOf(ch);
    g.progress = g.maximum;
    if (RowOf(ch.RunningStep).EndsBurn) {
        // The chip is counted once: here, unless the programmer's completion report
        // has counted it already.
        if (!ch.ChipCounted) {
            ch.ChipCounted = ch.ChipCountedOk = true;
            CountChip(ctx, ch, true);
        }
        SetStatusPanel(ctx.env.panel, OkTotalPanel, Fmt(ctx.env.T(msg::BurnOkTotal), ctx.link.OkTotal));
        SendEndRequest(ch, CmdBurnEnd);
    }
    FinishOperation(ctx, ch, false);
}

void OnReadIdResult(LinkContext& ctx, ProgrammerChannel& ch) {
    auto b = [&](size_t i) { return uint32_t{PayloadByte(ch, i)}; };
    const uint8_t* payload = ch.PacketBuffer.data() + PacketHeaderSize;
    ch.LastIdAnswer.assign(payload, payload + PayloadReceived(ch));
    if (ClassOf(ch.Setup.Chip.FamilyCode) == ChipClass::SpiEeprom) {
        LogC(ctx, ch, Fmt(ctx.env.T(msg::ReadStatusByte), b(0)));
        LogC(ctx, ch, ctx.env.T(msg::ReadDidHeader));
        for (size_t r = 0; r < 8; ++r) {
            std::string line;
            for (size_t i = 0; i < 16; ++i)
                line += Fmt(ctx.env.T(msg::HexItem), b(2 + 16 * r + i));
            LogC(ctx, ch, line);
        }
    } else {
        LogC(ctx, ch,
             ctx.env.T(msg::ReadIdSuccess) + Fmt(ctx.env.T(msg::ReadIdBytes), b(1), b(0), b(4)) +
                 Fmt(ctx.env.T(msg::ReadIdLastByte), b(5)));
        // Two bytes alone tell an operator nothing, least of all that the socket is empty.
        if (IsFlash(ClassOf(ch.Setup.Chip.FamilyCode))) {
            const IdBytes id{PayloadByte(ch, 0), PayloadByte(ch, 1)};
            ch.LastChipId = std::array<uint8_t, 2>{id.First, id.Second};
            LogC(ctx, ch, ChipIdLine(id, ctx.env.edition));
        }
    }
    FinishOperation(ctx, ch, false);
}

void OnStreamReadAck(LinkContext& ctx, ProgrammerChannel& ch) {
    // The raw chip bytes follow unframed; the receive path takes them into the image.
    ctx.link.RawReadCount = 0;
    ch.ProgressCount = 0;
    ch.TimeoutTicks = RawReadFirstBytesTicks;
    ctx.link.RawReadActive = true;
    ch.Busy = false;
    ch.TickGauge = false;
    ch.StateCode = StIdle;
    ctx.GaugeOf(ch).maximum = static_cast<int>((ch.Setup.ReadSize + 1023u) / 1024u);
}

void OnReadBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    const bool paged = ClassOf(ch.Setup.Chip.FamilyCode) == ChipClass::PagedFlash;
    const size_t blockBytes = paged ? PagedReadBlockPayload : BlockBytes;
    // A block answer that does not hold a whole block would put stale bytes in the image.
    if (PayloadReceived(ch) < blockBytes) {
        Fail(ctx, ch, StatusPacketData);
        return;
    }
    const uint8_t* data = ch.PacketBuffer.data() + PacketHeaderSize;
    const uint64_t at = uint64_t{ch.ProgressCount} * 1024;
    if (paged) {
        for (size_t k = 0; k < 8; ++k) {
            const uint8_t* record = data + k * PagedRecordBytes;
            StoreInImage(ctx.buffer, at + k * 512, record, 512);
            StoreInImage(ctx.buffer, SpareAreaBase + uint64_t{ch.ProgressCount} * 32 + k * 16, record + 512,
                         16);
        }
    } else {
        StoreInImage(ctx.buffer, at, data, BlockBytes);
    }
    ch.ProgressCount += 4;
    ctx.GaugeOf(ch).progress = static_cast<int>(ch.ProgressCount + 2);
    if (ch.ProgressCount < ch.ProgressTotal) {
        SendChipOp(ctx, ch, CmdReadBlock, static_cast<uint16_t>(ch.ProgressCount));
        return;
    }
    ctx.load.DataLoaded = true;
    LogC(ctx, ch, ctx.env.T(msg::ChipDataReadOut));
    FinishOperation(ctx, ch, false);
    DataRecords d = ctx.Data();
    ReportChipRange(d);
    if (ClassOf(ch.Setup.Chip.FamilyCode) == ChipClass::SensorEeprom) {
        std::string line = ctx.env.T(msg::ProtectionStatus);
        for (size_t i : {512, 514, 516, 518})
            line += Fmt(ctx.env.T(msg::HexItem0x), uint32_t{data[i]});
        LogC(ctx, ch, line);
    }
}

void OnWriteAddressDone(LinkContext& ctx, ProgrammerChannel& ch) {
    LogC(ctx, ch, ctx.env.T(msg::WriteAddressSuccess));
    FinishOperation(ctx, ch, false);
}

} // namespace tqv
