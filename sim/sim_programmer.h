#pragma once
// A simulated TolvanQV-Zeza programmer: the device side of the link, bytes in and bytes
// out, no threads and no clock of its own. Whoever carries the bytes (tolvanqv-sim on a
// pseudo-terminal, SimSerialPort in unit tests) calls Feed with what the host wrote and
// ReadOutput for what the programmer sends back.
//
// What it promises the host:
// - the identification query is answered with "TolvanQV-Zeza V<version>", or in loader
//   mode with "TolvanQV Loader"; the first firmware block makes it a loader, and after a
//   whole firmware and the end request it identifies with the version that firmware
//   carries (see sim/firmware_maker.h);
// - every framed request gets exactly one framed answer, in order; the end requests none;
// - progress packets (phases 0x10, 0x20, 0x30, 0x40, 0x70 and 0xF0) come before the
//   answer of the request that caused them;
// - a virtual chip, erased to 0xFF and sized from the settings of the last request (the
//   settings or a configuration for another part put a new, erased chip in the socket), with
//   erase, blank check (0x15 when not blank), program, verify (against the sums the
//   request carries: 0x34 for the byte sum, 0x31 for the check value), read, read ID and
//   status, write at address, and the streamed download, programming and read.
//
// It is as strict as a device and never more lenient: a request whose qualifier, length,
// settings block, chip, configuration argument or block count is not what the host's
// builders produce is refused with an error status: 0x20 for a request malformed in
// itself, 0x36 where it disagrees with the chip (a configuration argument that does not
// fit the chip's size, a request without settings for another chip than the one set up).
// An end request that is not exactly the end layout is not acted upon. Every refusal is
// counted and noted with its reason, so tests and the -v log can tell a host fault from a
// quiet success. A streamed read's acknowledgement and its first raw bytes leave
// together, as they may from real hardware.
//
// Automatic chip detection (only with SimOptions::insertEveryMs, see sim/sim_auto_detect.cpp):
// after a configuration with AutoDetectCode 15 and the download it is followed by, a
// new chip "arrives" every insertEveryMs and is burned on the programmer's own, as the
// configuration's operation flags say, from the downloaded data; its progress packets
// end with 0xF0 and 6 or the error code. The host closing the port ends the run.

#include "link/protocol.h"
#include "sim/chip_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::sim {

// The operations a fault can make fail, by the names --fault error= takes.
enum class Operation {
    Config,
    Download,
    Erase,
    BlankCheck,
    Program,
    Verify,
    Read,
    ReadId,
    WriteAddress,
    Firmware
};
std::optional<Operation> OperationByName(std::string_view name);
const char* OperationName(Operation op);

// Faults to inject. Requests are counted from 1 over every framed request the programmer
// receives, the identification query included.
struct Faults {
    std::optional<uint32_t> silenceAfter{}; // answer this many requests, then stay silent
    uint32_t badCrcAt = 0;                  // the answer to this request carries a wrong check value
    uint32_t badSumAt = 0;              // this streamed-download block (from 1) is answered with a wrong sum
    std::optional<Operation> errorOp{}; // every request of this operation fails ...
    uint8_t errorCode = 0x60;           // ... with this status
    bool notBlank = false;              // each chip put in the socket holds data until erased
    bool noise = false;                 // bytes outside frames before every frame sent
    uint32_t hangupAt = 0;              // the port closes half way through this request's transfer
};

struct SimOptions {
    std::string version = "V3.10"; // the firmware version it identifies with
    bool loader = false;           // waits for firmware: identifies with the short text
    uint32_t insertEveryMs = 0;    // automatic detection: a chip every this many ms; 0: none
    Faults faults{};
    uint32_t seed = 1; // noise bytes
    // Every frame it sends (answers and reports) leaves this many ms after it was made,
    // as a programmer that is slower than its twin: time passes through Elapse.
    uint32_t answerDelayMs = 0;
    // The chip's identification bytes (maker first) that a Read ID answers; unset: the
    // bytes the host's settings name, which are the catalogue's for the chosen chip
    // (0xEF 0x40 where they name none).
    std::optional<std::array<uint8_t, 2>> chipId{};
    bool emptySocket = false; // no chip in the socket: the ID reads 0x00 0x00
};

// The settings block at the start of most request payloads.
using Settings = SettingsBlock;
inline Settings ParseSettings(const uint8_t* block48) {
    return ParseSettingsBlock(block48);
}

class SimProgrammer {
public:
    explicit SimProgrammer(SimOptions options = {});

    // Bytes the host wrote. Ignored once the programmer is silent or has hung up.
    void Feed(const uint8_t* data, size_t length);
    // Moves up to capacity bytes of what the programmer sends into out.
    size_t ReadOutput(uint8_t* out, size_t capacity);
    // Everything it has to send (a streamed read may be large: test sizes only).
    std::vector<uint8_t> TakeOutput();
    // Bytes waiting to be sent, streamed read data included.
    uint64_t PendingOutput() const;
    // The host closed the port: a half-received frame, an unfinished raw transfer and
    // unsent bytes are dropped, as a real programmer loses them when the line drops.
    void LinkReset();
    // Time passing without input: a raw transfer that stalls for 3 s is given up, so a
    // host that abandoned one finds the programmer taking frames again.
    void Elapse(uint32_t milliseconds);
    // Milliseconds until the next chip arrives in an automatic run; none outside one.
    std::optional<uint32_t> MsUntilInsertion() const;
    // Milliseconds until held output may leave (see answerDelayMs); none when nothing waits.
    std::optional<uint32_t> MsUntilRelease() const;
    void SetAnswerDelay(uint32_t milliseconds) { options_.answerDelayMs = milliseconds; }

    // The hang-up fault fired: the port must be closed and stays closed.
    bool HungUp() const { return hungUp_; }
    bool Silent() const { return silent_; }

    // For tests and the log.
    uint32_t Requests() const { return requests_; }
    const ChipMemory& Chip() const { return chip_; }
    ChipMemory& Chip() { return chip_; }
    const ChipMemory& Downloaded() const { return download_; }
    const std::string& IdentText() const { return identText_; }
    bool Streaming() const { return mode_ != Mode::Framed; }
    std::optional<Settings> LastSettings() const { return settings_; }
    // Requests refused or, for the end requests, not acted upon.
    uint32_t Refusals() const { return refusals_; }
    // Chips burned in automatic runs.
    uint32_t AutoBurns() const { return autoBurns_; }
    // The command of the latest framed request, and the streamed-programming chunks
    // taken whole so far: what the -v log tells of the host's work.
    uint8_t LastCommand() const { return lastCommand_; }
    uint32_t ChunksTaken() const { return chunksTaken_; }
    // The reasons of the latest refusals, oldest first, for the -v log; taking them
    // empties the list. Only the last few are kept when nobody takes them.
    std::vector<std::string> TakeNotes();

private:
    enum class Mode { Framed, StreamDownload, StreamProgram };
    struct Segment {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        uint64_t rawFrom = 0;   // a streamed read: chip bytes from rawFrom ...
        uint64_t rawLeft = 0;   // ... this many of them
        bool hangup = false;    // the port closes here
        uint64_t releaseMs = 0; // on the programmer's clock: not sent before
    };

    size_t FeedFramed(const uint8_t* data, size_t length); // returns the bytes taken
    void HandleFrame();
    void HandleRequest(const uint8_t* p, size_t length);
    void HandleRaw(const uint8_t* data, size_t length);
    uint8_t Dispatch(const uint8_t* p, size_t length, std::vector<uint8_t>& payload);
    uint8_t ChipOp(const uint8_t* p, size_t n, std::vector<uint8_t>& payload);
    bool EndRequestTaken(const uint8_t* p, size_t length);
    uint8_t FirmwareBlock(const uint8_t* p);
    void FinishFirmware();
    uint8_t CheckSettingsBlock(const uint8_t* p, const uint8_t* block);
    uint8_t CheckHeldChip(const uint8_t* p);
    uint8_t CheckShortStart(const uint8_t* p, uint32_t& sizeKiB);
    uint8_t CheckSizeBlock(const uint8_t* p, const Settings& s);
    uint8_t Refuse(const uint8_t* p, uint8_t status, const std::string& why);
    void Note(const std::string& text);
    // chipName: the part a configuration names; none for the settings of other requests.
    void UseSettings(const Settings& s, std::optional<std::string> chipName = std::nullopt);
    void NewChip(uint64_t capacity);
    // Automatic detection (sim/sim_auto_detect.cpp).
    void ArmAutoDetect(const Settings& config);
    void JobDownloaded();
    void AutoDetectElapse(uint32_t milliseconds);
    void BurnInsertedChip();
    bool Fails(Operation op) const { return options_.faults.errorOp == op; }

    void SendIdent();
    void SendInfo(ProgressPhase phase, uint8_t result, uint16_t current, uint16_t total);
    void SendInfo32(ProgressPhase phase, uint32_t value);
    void SendAnswer(const uint8_t* request, uint8_t status, const std::vector<uint8_t>& payload,
                    bool corrupt);
    void SendFrame(const std::vector<uint8_t>& packet, bool corrupt = false);
    void Queue(std::vector<uint8_t> bytes);
    void QueueRaw(uint64_t from, uint64_t count);
    void QueueHangup();

    SimOptions options_;
    std::string identText_;
    bool loader_;
    uint32_t requests_ = 0;
    bool silent_ = false;
    bool hungUp_ = false;
    bool hangupPending_ = false; // hang up half way through the raw transfer under way
    bool closing_ = false;       // the hang-up is queued: input is no longer taken
    uint32_t rng_;

    // Frame cutting.
    bool inFrame_ = false;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> packet_;

    // Raw transfers from the host.
    Mode mode_ = Mode::Framed;
    uint32_t rawUnitsLeft_ = 0; // blocks or chunks still to come
    uint32_t rawUnitsTotal_ = 0;
    uint32_t rawUnitSize_ = 0;
    uint32_t rawFill_ = 0; // bytes of the current unit received
    uint32_t rawUnitIndex_ = 0;
    uint32_t rawSum_ = 0;
    uint32_t streamBlocks_ = 0; // blocks answered in this run, for the wrong-sum fault
    uint32_t idleMs_ = 0;
    uint64_t clockMs_ = 0;            // the time Elapse has told of
    int trailerLeft_ = 0;             // trailer bytes of the starting request still to skip
    std::vector<uint8_t> rawRequest_; // the header of the request that started the transfer

    std::optional<Settings> settings_;
    std::optional<std::string> chipName_; // of the chip in the socket, once a configuration named it
    ChipMemory chip_;
    ChipMemory download_;
    uint8_t statusRegs_[2] = {0, 0};
    // The firmware upgrade: blocks taken in order from block 0, the count they announce,
    // and the descrambled words.
    uint32_t firmwareBlocks_ = 0;
    uint8_t firmwareCount_ = 0;
    std::vector<uint8_t> firmware_;

    std::deque<Segment> out_;

    // Automatic detection: armed by a configuration that asks for it, running once its
    // download has ended.
    bool autoDetect_ = false;
    bool jobReady_ = false;
    uint32_t sinceInsertMs_ = 0;
    uint32_t autoBurns_ = 0;

    uint8_t lastCommand_ = 0;
    uint32_t chunksTaken_ = 0;
    uint32_t refusals_ = 0;
    std::deque<std::string> notes_;
};

} // namespace tqv::sim
