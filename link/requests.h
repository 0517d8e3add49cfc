#pragma once
// Everything the host sends to a programmer. Framed requests are built in the channel's
// PacketBuffer, closed with their PacketCrc, encoded into OutFrame and written to the
// channel's port in one write; raw transfers are copied from the image buffer. The
// builders only send: the caller sets StateCode and arms the supervision first.

#include "link/link_context.h"
#include "link/protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqv {

// Writes the 8-byte header at the start of the channel's PacketBuffer.
void PutHeader(ProgrammerChannel& channel, uint8_t command, uint16_t argument, uint8_t qualifier,
               uint8_t family, uint8_t variant, uint16_t payloadLength);
// Closes the n-byte-payload packet in PacketBuffer with its Crc, frames it and writes it.
void SendPacket(ProgrammerChannel& ch, size_t n);

void SendIdentifyQuery(ProgrammerChannel& channel);
void SendConfig(LinkContext& ctx, ProgrammerChannel& channel, uint16_t argument);
// With CmdStreamProgram it also sets ProgressTotal to the whole 64 KiB blocks announced:
// the stream that follows carries them all.
void SendStreamStartShort(const LinkContext& ctx, ProgrammerChannel& channel, uint8_t code);
void SendStreamBlock(LinkContext& ctx, ProgrammerChannel& channel); // sets BlockSum
void SendDownloadBlock(LinkContext& ctx, ProgrammerChannel& channel, uint32_t position);
void SendEndRequest(ProgrammerChannel& channel, uint8_t code);
void SendChipOp(LinkContext& ctx, ProgrammerChannel& channel, uint8_t code, uint16_t argument);
void SendProgramBlock(LinkContext& ctx, ProgrammerChannel& channel, uint32_t position);
void SendStreamStart(LinkContext& ctx, ProgrammerChannel& channel, uint8_t code);
void SendStreamChunk(LinkContext& ctx, ProgrammerChannel& channel); // ProgressCount += 32
// The most data bytes one write at address carries: the largest request the host
// builds, less its header, settings, address block and check value.
inline constexpr size_t WriteAddressMaxData =
    LargestRequest - PacketHeaderSize - WriteAddressHeader - PacketCrcSize;
// The write at address, sent on channel 1 (it has no channel-2 form). Returns false,
// sending nothing, without data or for more data than one request carries.
bool SendWriteAddress(LinkContext& ctx, uint16_t start, const std::vector<uint8_t>& data);

// Copies length image bytes from offset; bytes beyond the buffer's end read as erased.
void CopyFromImage(const DataBuffer& buffer, uint64_t offset, uint8_t* out, size_t length);
// The same bytes as this job's chip gets them: its serial number in place.
void CopyJobImage(const DataBuffer& buffer, const JobSetup& job, uint64_t offset, uint8_t* out,
                  size_t length);

} // namespace tqv
