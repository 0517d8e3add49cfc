/*
 * Upgrades a programmer's firmware block by block, driven by its answers. Starting opens a job and
 * its upgrade step; after that, each success status sends one further block, and any other status
 * ends the operation as failed. The channel's ProgressCount carries the current block's address
 * from one answer to the next.
 */
#include "link/firmware_upgrade.h"

#include "core/format.h"
#include "link/operation_table.h"
#include "link/reporting.h"
#include "link/requests.h"

namespace tqv {

void StartFirmwareUpgrade(LinkContext& ctx, ProgrammerChannel& ch) {
    const FirmwareState* fw = ctx.firmwareImage;
    if (!fw || !fw->FirmwareValid) return;
    StartJob(ctx, ch, Operation::FirmwareUpgrade);
    // IdentifyReply returns right after starting an upgrade without setting this, and it handles
    // frames that arrive while the channel is unconnected.
    ch.Connected = true;
    StartStep(ctx, ch, Step::FirmwareUpgrade);
}

void SendFirmwareBlock(LinkContext& ctx, ProgrammerChannel& ch, uint32_t address) {
    const FirmwareState* fw = ctx.firmwareImage;
    if (!fw) return;
    const uint32_t units = address - fw->FirmwareStartAddress;
    const uint32_t block = units / FirmwareBlockUnits;
    // The casts keep the low 16 bits of the address and the low 8 of the block number: block 256
    // would go out as 0.
    PutHeader(ch, CmdFirmwareBlock, static_cast<uint16_t>(address), static_cast<uint8_t>(block),
              static_cast<uint8_t>(ch.ProgressTotal), FirmwareBlockMarker, FirmwareBlockPayload);
    const ScramblePair pair = BlockScramblePair(block);
    // Two address units per four-byte word; every index wraps inside the image.
    const uint32_t base = units * 2;
    const uint8_t* image = fw->FirmwareImage.data();
    uint8_t* out = ch.PacketBuffer.data() + PacketHeaderSize;
    for (size_t i = 0; i < FirmwareBlockBytes / 4; ++i) {
        auto word = [&](size_t k) { return image[(base + 4 * i + k) % FirmwareImageSize]; };
        out[4 * i] = static_cast<uint8_t>(word(0) ^ pair.t0);
        out[4 * i + 1] = static_cast<uint8_t>(word(1) ^ pair.t1);
        out[4 * i + 2] = static_cast<uint8_t>(word(2) ^ pair.t0);
        // The same value a zero byte would have after scrambling with t1.
        out[4 * i + 3] = pair.t1; // the word's fourth byte is not sent
    }
    SendPacket(ch, FirmwareBlockPayload);
}

void NextFirmwareBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    const FirmwareState* fw = ctx.firmwareImage;
    if (!fw) return;
    ++ctx.GaugeOf(ch).progress;
    ch.ProgressCount += FirmwareBlockUnits;
    // The end address is exclusive, but a block starting below it is sent whole.
    if (ch.ProgressCount < fw->FirmwareEndAddress) {
        SendFirmwareBlock(ctx, ch, ch.ProgressCount);
        return;
    }
    SendEndRequest(ch, CmdDownloadEnd);
    ctx.env.log.WriteInfo(Fmt(ctx.env.T(msg::FirmwareUpgradeCompleted), ch.Number));
    FinishOperation(ctx, ch, false);
}

void OnFirmwareBlockAnswer(LinkContext& ctx, ProgrammerChannel& ch, uint8_t status) {
    if (IsSuccess(status)) {
        NextFirmwareBlock(ctx, ch);
        return;
    }
    FinishOperation(ctx, ch, true, {Cause::Status, status, ResultText(ctx.env.edition, status), false});
    ReportResult(ctx, ch, status);
}

} // namespace tqv
