#include "link/requests.h"

#include "data/checksum.h"
#include "link/codec.h"

#include <algorithm>
#include <cstring>

namespace tqv {

namespace {

constexpr size_t Payload = PacketHeaderSize; // the payload's offset in a packet

// Channel constant of the short stream start.
uint16_t ChannelConstant(const ProgrammerChannel& ch) {
    return ch.Number == 1 ? StreamConstantChannel1 : StreamConstantChannel2;
}

uint8_t* PayloadOf(ProgrammerChannel& ch) {
    return ch.PacketBuffer.data() + Payload;
}

void SettingsInto(LinkContext& ctx, ProgrammerChannel& ch) {
    BuildSettingsBlock(PayloadOf(ch), ch.Setup.Chip, ch.Setup.Config, ch.Setup.Sums, ctx.env.seams.random);
}

// A raw copy of image bytes through StreamChunk, written as it is.
uint32_t WriteRaw(const LinkContext& ctx, ProgrammerChannel& ch, uint64_t offset) {
    CopyJobImage(ctx.buffer, ch.Setup, offset, ch.StreamChunk.data(), StreamChunkSize);
    if (ch.Port) ch.Port->Write(ch.StreamChunk.data(), StreamChunkSize);
    return AccSum32(ch.StreamChunk.data(), 0, StreamChunkSize - 1);
}

} // namespace

void CopyFromImage(const DataBuffer& buffer, uint64_t offset, uint8_t* out, size_t length) {
    size_t inside = 0;
    if (offset < DataBufferSize)
        inside = static_cast<size_t>(std::min<uint64_t>(length, DataBufferSize - offset));
    if (inside) std::memcpy(out, buffer.data() + offset, inside);
    std::memset(out + inside, 0xFF, length - inside);
}

void CopyJobImage(const DataBuffer& buffer, const JobSetup& job, uint64_t offset, uint8_t* out,
                  size_t length) {
    CopyFromImage(buffer, offset, out, length);
    if (!job.SerialNumber) return;
    for (size_t i = 0; i < job.SnBytes.size(); ++i) {
        const uint64_t at = uint64_t{job.SnAt} + i;
        if (at >= offset && at < offset + length) out[at - offset] = job.SnBytes[i];
    }
}

void PutHeader(ProgrammerChannel& ch, uint8_t command, uint16_t argument, uint8_t qualifier, uint8_t family,
               uint8_t variant, uint16_t payloadLength) {
    uint8_t* h = ch.PacketBuffer.data();
    h[0] = command;
    PutU16(h + 1, argument);
    h[3] = qualifier;
    h[4] = family;
    h[5] = variant;
    PutU16(h + 6, payloadLength);
}

void SendPacket(ProgrammerChannel& ch, size_t n) {
    uint8_t* packet = ch.PacketBuffer.data();
    const uint32_t end = static_cast<uint32_t>(Payload + n); // offset of the Crc
    PutU16(packet + end, PacketCrc(packet, 0, end - 1));
    const size_t length = EncodeFrame(packet, end + 2, ch.OutFrame.data(), ch.OutFrame.size());
    if (ch.Port && length) ch.Port->Write(ch.OutFrame.data(), length);
}

void SendIdentifyQuery(ProgrammerChannel& ch) {
    ch.QueryOpen = true;
    if (ch.Port) ch.Port->Write(IdentifyQuery.data(), IdentifyQuery.size());
}

void SendConfig(LinkContext& ctx, ProgrammerChannel& ch, uint16_t argument) {
    PutHeader(ch, CmdConfig, argument, QualifierWide, ch.Setup.Chip.FamilyCode, ch.Setup.Chip.VariantCode,
              ConfigPayloadSize);
    const JobSetup& job = ch.Setup;
    const ConfigPayloadInputs in{job.Chip, job.Config, job.Sums, ctx.load, ctx.link.DevicesFound, ch.Number};
    BuildConfigPayload(PayloadOf(ch), in, ctx.env.seams.random);
    SendPacket(ch, ConfigPayloadSize);
}

void SendStreamStartShort(const LinkContext& /*ctx*/, ProgrammerChannel& ch, uint8_t code) {
    PutHeader(ch, code, 0, QualifierPlain, ch.Setup.Chip.FamilyCode, ch.Setup.Chip.VariantCode,
              StreamStartShortSize);
    uint8_t* p = PayloadOf(ch);
    std::memset(p, 0, StreamStartShortSize);
    const uint32_t kib = ch.Setup.Chip.SizeKiB;
    const uint32_t blocks = kib / StreamBlockKiB + (kib % StreamBlockKiB != 0 ? 1 : 0);
    PutU16(p, blocks);
    PutU16(p + 6, ChannelConstant(ch));
    // The programmer takes as many bytes as the blocks announce. A stream of 32 KiB
    // chunks that stopped at the image's size would leave it waiting for the rest of
    // the last block; the rest is the buffer's erased bytes, which change no flash.
    if (code == CmdStreamProgram) ch.ProgressTotal = blocks * StreamBlockKiB;
    SendPacket(ch, StreamStartShortSize);
}

void SendStreamBlock(LinkContext& ctx, ProgrammerChannel& ch) {
    const uint64_t from = static_cast<uint64_t>(ch.ProgressCount) * 1024;
    ch.BlockSum = 0;
    ch.BlockSum += WriteRaw(ctx, ch, from);
    ch.BlockSum += WriteRaw(ctx, ch, from + StreamChunkSize);
}

void SendDownloadBlock(LinkContext& ctx, ProgrammerChannel& ch, uint32_t position) {
    PutHeader(ch, CmdBlockDownload, static_cast<uint16_t>(position), QualifierPlain, ch.Setup.Chip.FamilyCode,
              ch.Setup.Chip.VariantCode, BlockBytes);
    CopyJobImage(ctx.buffer, ch.Setup, static_cast<uint64_t>(position) * 1024, PayloadOf(ch), BlockBytes);
    SendPacket(ch, BlockBytes);
}

void SendEndRequest(ProgrammerChannel& ch, uint8_t code) {
    uint8_t* h = ch.PacketBuffer.data();
    h[0] = code;
    std::copy(EndSignature.begin(), EndSignature.end(), h + 1);
    PutU16(h + 6, EndPayloadLength);
    h[8] = 0;
    h[9] = 0;
    SendPacket(ch, EndPayloadLength);
}

void SendChipOp(LinkContext& ctx, ProgrammerChannel& ch, uint8_t code, uint16_t argument) {
    PutHeader(ch, code, argument, QualifierPlain, ch.Setup.Chip.FamilyCode, ch.Setup.Chip.VariantCode,
              SettingsBlockSize);
    SettingsInto(ctx, ch);
    SendPacket(ch, SettingsBlockSize);
}

void SendProgramBlock(LinkContext& ctx, ProgrammerChannel& ch, uint32_t position) {
    const bool paged = ClassOf(ch.Setup.Chip.FamilyCode) == ChipClass::PagedFlash;
    const uint16_t n = paged ? PagedProgramBlockPayload : ProgramBlockPayload;
    PutHeader(ch, CmdProgramBlock, static_cast<uint16_t>(position), QualifierPlain, ch.Setup.Chip.FamilyCode,
              ch.Setup.Chip.VariantCode, n);
    SettingsInto(ctx, ch);
    uint8_t* data = PayloadOf(ch) + SettingsBlockSize;
    const uint64_t from = static_cast<uint64_t>(position) * 1024;
    if (!paged) {
        CopyJobImage(ctx.buffer, ch.Setup, from, data, BlockBytes);
    } else {
        const uint64_t spare = SpareAreaBase + static_cast<uint64_t>(position) * 32;
        for (size_t k = 0; k < 8; ++k) {
            CopyJobImage(ctx.buffer, ch.Setup, from + k * 512, data + k * PagedRecordBytes, 512);
            CopyJobImage(ctx.buffer, ch.Setup, spare + k * 16, data + k * PagedRecordBytes + 512, 16);
        }
    }
    SendPacket(ch, n);
}

void SendStreamStart(LinkContext& ctx, ProgrammerChannel& ch, uint8_t code) {
    PutHeader(ch, code, 0, QualifierWide, ch.Setup.Chip.FamilyCode, ch.Setup.Chip.VariantCode,
              StreamStartSize);
    SettingsInto(ctx, ch);
    uint8_t* p = PayloadOf(ch);
    std::memset(p + StreamSizeOffset, 0, StreamStartSize - StreamSizeOffset);
    PutU32(p + StreamSizeOffset, ch.Setup.Chip.SizeKiB * 1024u);
    SendPacket(ch, StreamStartSize);
}

void SendStreamChunk(LinkContext& ctx, ProgrammerChannel& ch) {
    WriteRaw(ctx, ch, static_cast<uint64_t>(ch.ProgressCount) * 1024);
    ch.ProgressCount += StreamChunkKiB;
}

bool SendWriteAddress(LinkContext& ctx, uint16_t start, const std::vector<uint8_t>& data) {
    ProgrammerChannel& ch = ctx.channel1;
    if (data.empty() || data.size() > WriteAddressMaxData) return false;
    const size_t n = data.size() + WriteAddressHeader;
    PutHeader(ch, CmdChipOp, OpWriteAddress, QualifierPlain, ch.Setup.Chip.FamilyCode,
              ch.Setup.Chip.VariantCode, static_cast<uint16_t>(n));
    SettingsInto(ctx, ch);
    uint8_t* p = PayloadOf(ch);
    PutU16(p + SettingsBlockSize, start);
    PutU16(p + SettingsBlockSize + 2, static_cast<uint32_t>(data.size()));
    std::memcpy(p + WriteAddressHeader, data.data(), data.size());
    SendPacket(ch, n);
    return true;
}

} // namespace tqv
