#pragma once
// One programmer channel and the values the two channels share.

#include "core/controls.h"
#include "core/outcome.h"
#include "core/seams.h"
#include "link/program_config.h"
#include "link/protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqv {

inline constexpr size_t RxBufferSize = 16384;
// Room for the frame of the largest answer even when every byte of it is escaped (a
// read block of 0xC0 or 0xDB bytes): 8192 bytes would drop such answers.
inline constexpr size_t FrameBufferSize = LargestResponseFrame;
inline constexpr size_t PacketBufferSize = 8192;
inline constexpr size_t OutFrameSize = 2 * LargestRequest + 7;

// What a job was started with. Every request of the job is built from this copy, never
// from the station's records, so a chip choice or a change of the settings made while it
// runs (a command for the other channel collects them anew) reaches only the next job.
struct JobSetup {
    ChipProfile Chip;
    ProgramConfig Config;
    ChecksumState Sums; // the ones the programmer verifies against: this chip's number included
    uint32_t ReadSize = 0;
    bool StreamDownload = false;
    // The online serial number of this chip: its bytes replace the image's at SnAt in
    // everything the job sends.
    std::optional<uint32_t> SerialNumber;
    uint32_t SnAt = 0;
    std::array<uint8_t, 4> SnBytes{};
    // The address write's start and data bytes, as the operator confirmed them.
    uint16_t WriteStart = 0;
    std::vector<uint8_t> WriteData;
};

// A step of the channel's operations (see link/operation_table.h); 0 is none.
enum class Step : uint8_t;

// The flags of the streamed download: the next sum answer is the stream start's, which
// carries no sum.
struct DownloadFlags {
    bool FirstStreamBlock = false;
};
// The flags of the automatic run: its stream start carries no settings, so the
// programmer burns the job it holds.
struct AutoFlags {
    bool UsesHeldJob = false;
};

struct ProgrammerChannel {
    int Number = 1;              // 1 or 2: the few differences between the channels go by it
    SerialPort* Port = nullptr;  // SPxComm1 / SPxComm2
    tqv::Gauge* Gauge = nullptr; // GaugeBar1 / GaugeBar2
    bool Connected = false;
    // An identification query was sent and its reply has not come: an unconnected
    // channel judges one reply per query and drops every other frame unheard.
    bool QueryOpen = false;
    ChannelState StateCode = StIdle;
    bool Busy = false;
    int32_t TimeoutTicks = 0;
    // The step the channel's operation is at, and whether Timer1 moves the gauge while it
    // waits; both set by the step's start.
    Step RunningStep{};
    bool TickGauge = false;
    bool Streaming = false;
    DownloadFlags Download;
    AutoFlags Auto;
    // Every chunk of the stream is written and the stream ends once they have all left
    // the host; DrainLeft is what the port held last and DrainTicks how many Timer1 ticks
    // it has not shrunk since.
    bool StreamDraining = false;
    int32_t DrainTicks = 0;
    uint64_t DrainLeft = 0;
    // The pump holds a chunk back while the host still holds enough for the line; then
    // PumpWaitLeft is the least the port held at those ticks and PumpWaitTicks how many
    // Timer2 ticks it has not shrunk since. UINT64_MAX: no chunk held back since the last.
    int32_t PumpWaitTicks = 0;
    uint64_t PumpWaitLeft = UINT64_MAX;
    uint32_t ProgressCount = 0; // KiB
    uint32_t ProgressTotal = 0; // KiB
    uint32_t BlockSum = 0;
    std::array<uint8_t, RxBufferSize> RxBuffer{};
    uint16_t RxCount = 0;
    std::array<uint8_t, FrameBufferSize> FrameBuffer{};
    std::array<uint8_t, PacketBufferSize> PacketBuffer{};
    size_t packetLength = 0; // bytes of the last decoded answer in PacketBuffer
    std::array<uint8_t, OutFrameSize> OutFrame{};
    std::array<uint8_t, StreamChunkSize> StreamChunk{};
    int32_t PhaseTotal = 0;
    int32_t PhaseDone = 0;
    int32_t OkCount = 0;
    int32_t NgCount = 0;
    // The job the host last gave this channel, and whether it is still running. The
    // programmer's completion reports are judged by it: see HandleInfoPacket.
    Operation Job = Operation::None;
    bool JobOpen = false;
    int64_t JobStartedMs = 0;
    JobSetup Setup;
    // The chip of the running burn has been counted, and how: a later report on the
    // same chip may only turn an OK into an NG, never count it again.
    bool ChipCounted = false;
    bool ChipCountedOk = false;
    // What the programmer called itself when it was identified; empty until then.
    std::string Identification;
    // The port the search opened for this channel, and what names its programmer across
    // a re-plug (see PortSource::StableKey); empty until a search bound one.
    std::string PortName;
    std::string StableKey;
    // The identification bytes of the last chip ID read on this channel (maker first),
    // for a check before a burn; empty until one was read.
    std::optional<std::array<uint8_t, 2>> LastChipId;
    // The last Read ID answer's payload as it came (identification and status bytes, or
    // the status byte and identification page of an SPI EEPROM).
    std::vector<uint8_t> LastIdAnswer;
    // The job this programmer was last given by a download of ours, as JobSignature
    // tells it; empty when it holds none we know of (not since it was identified).
    std::string DownloadedJob;
};

struct LinkState {
    uint8_t DevicesFound = 0;
    bool RawReadActive = false;
    uint32_t RawReadCount = 0;
    int32_t OkTotal = 0;
    int32_t NgTotal = 0;
    // Set to LargeFlash by each Download: the configuration is followed by the streamed
    // 64 KiB transfer instead of 4 KiB blocks.
    bool StreamDownload = false;
    std::string RememberedPort; // the port name remembered by the search
    // Counts searches and refreshes, so that the deferred steps of an older search
    // stop once a newer one (or a refresh) has begun.
    uint32_t SearchGeneration = 0;
};

// The channel has something under way: a supervised request, a stream it feeds, or
// (channel 1) a streamed read coming in.
inline bool Working(const LinkState& link, const ProgrammerChannel& ch) {
    return ch.Busy || ch.Streaming || (ch.Number == 1 && link.RawReadActive);
}

// Which channel a record is, its port and its gauge: set once, when the Station is made.
inline void BindChannel(ProgrammerChannel& ch, int number, SerialPort* port, tqv::Gauge* gauge) {
    ch.Number = number;
    ch.Port = port;
    ch.Gauge = gauge;
}

// The start-up defaults of a channel; buffers keep their contents, counts are reset.
inline void InitChannel(ProgrammerChannel& ch) {
    ch.Connected = ch.Busy = ch.TickGauge = ch.Streaming = ch.Download.FirstStreamBlock = false;
    ch.RunningStep = {};
    ch.QueryOpen = ch.StreamDraining = false;
    ch.StateCode = StIdle;
    ch.ProgressTotal = ch.ProgressCount = 0;
    ch.PumpWaitTicks = 0;
    ch.PumpWaitLeft = UINT64_MAX;
    ch.OkCount = ch.NgCount = 0;
    ch.RxCount = 0;
    ch.Job = Operation::None;
    ch.JobOpen = ch.ChipCounted = ch.ChipCountedOk = false;
}

} // namespace tqv
