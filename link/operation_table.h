#pragma once
// The steps of the channel's operations, one row each: what the channel then awaits,
// the line that tells the operator, how long the programmer may stay silent, whether
// the gauge moves with the ticks, what the progress counts to, the request that starts
// the step and what follows it. The commands start an operation's first step from here,
// and the response handlers the next one; neither writes a step's start itself.

#include "core/texts.h"
#include "link/link_context.h"
#include "link/protocol.h"

#include <cstddef>
#include <cstdint>

namespace tqv {

// ---- time-out allowances, in 10 ms ticks of Timer1 ----------------------------------------

// The answer to one request the programmer answers straight away: the configuration, a
// block written or read, an ID read, an address write, a firmware block.
inline constexpr int32_t RequestAnswerTicks = 500;
// The next bytes of an answer: every chunk that arrives gives the programmer this again.
inline constexpr int32_t AnswerSilenceTicks = 500;
// The block sum that answers one streamed 64 KiB download block.
inline constexpr int32_t StreamBlockSumTicks = 1000;
// The first raw bytes of a streamed read after its acknowledgement, and every next
// chunk of them after one has come.
inline constexpr int32_t RawReadFirstBytesTicks = 50;
inline constexpr int32_t RawReadSilenceTicks = 100;
// What Timer1 counts while nothing is awaited (a stream the host feeds, a read that
// has all its bytes): it never fires.
inline constexpr int32_t NotSupervised = 0;

// The chip's own time: its erase time is in 50 ms units.
int32_t EraseAllowance(const ChipProfile& chip);
int32_t BlankCheckAllowance(const ChipProfile& chip);
int32_t VerifyAllowance(const ChipProfile& chip);

// ---- the steps ----------------------------------------------------------------------------

enum class Step : uint8_t {
    None = 0,
    Download,       // the configuration of a download
    DownloadBlocks, // then its 4 KiB blocks
    DownloadStream, // or its streamed 64 KiB blocks
    BlankCheck,
    Erase,
    ProgramBlocks,
    ProgramStream,
    Verify,
    ReadBlocks,
    ReadStream,
    ReadId,
    ChipIdCheck, // the ID read before a burn, named with its channel
    AddressWrite,
    // The automatic run: erase (unless the operator left it out), program, verify.
    AutoErase,
    AutoWriteBlocks, // the first step of a run without erase
    AutoWriteStream,
    AutoProgramBlocks, // programming after the erase
    AutoProgramStream,
    AutoVerify,
    FirmwareUpgrade, // the programmer's new firmware, block by block
};
// How many steps there are: a step added after the last one moves this along.
inline constexpr size_t StepCount = static_cast<size_t>(Step::FirmwareUpgrade) + 1;

// How the step's line is written.
enum class LineForm : uint8_t {
    None,
    Numbered,  // the text names the channel by its %d
    Plain,     // a channel-1 text as it stands
    OnChannel, // the text after the channel's "Cn: "
};

// Whether Timer1 moves the gauge while the step waits.
enum class GaugeTicks : uint8_t {
    Off,
    On,
    // As the step before left it: an automatic run's programming and verify tick when it
    // began with an erase, and not otherwise.
    AsBefore,
};

// A step that opens its part of an operation arms the supervision and the gauge afresh;
// the blocks of a download go on under the gauge its configuration set.
enum class Arming : uint8_t { Afresh, Continue };

struct StepRow {
    Step Name;
    ChannelState State;
    const Message* Line;
    LineForm Form;
    int32_t (*Allowance)(const ChipProfile&);
    GaugeTicks Ticks;
    Arming Arm;
    // What the progress counts to (KiB, or firmware blocks); nullptr: 0, so the gauge
    // counts the allowance's ticks.
    uint32_t (*ProgressTotal)(const LinkContext&, const ProgrammerChannel&);
    void (*Request)(LinkContext&, ProgrammerChannel&);
    // What follows when the step ends well; Step::None: the operation ends with it.
    Step Next;
    // The step ends a burn: its chip is counted and the programmer told the burn is over.
    bool EndsBurn;
    // The row that stands in for this one when the chip takes the step as a stream.
    Step Streamed;
    bool (*Streams)(const ChipProfile&);
};

// Every row, in the order of the steps.
const StepRow* StepRows(size_t& count);
// The row of a step, as it is written (no stand-in chosen); a row of Step::None for an
// unknown one.
const StepRow& RowOf(Step step);
// The row the channel's job takes for the step: the streamed one where its chip streams.
const StepRow& RowFor(Step step, const ChipProfile& chip);

// Starts a step of the channel's running job: state, gauge, line, supervision, request.
void StartStep(LinkContext& ctx, ProgrammerChannel& channel, Step step);
// Starts the first step of a job given by the operator (StartJob has run): the receive
// buffer starts empty.
void StartOperation(LinkContext& ctx, ProgrammerChannel& channel, Step first);
// The running step ended well: starts the next one of its operation and returns true,
// or returns false when the operation ends with it.
bool StartNextStep(LinkContext& ctx, ProgrammerChannel& channel);
// The running step belongs to an operation of more than one chip step (the automatic run).
bool AutoSequence(const ProgrammerChannel& channel);

} // namespace tqv
