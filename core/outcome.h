#pragma once
// What a channel's operation came to, said once, when it ends. The log lines stay the
// operator's record; everything that must act on the result (the command line's exit
// status and JSON, the production records) takes it from here instead of reading the
// lines back.

#include <cstdint>
#include <optional>
#include <string>

namespace tqv {

enum class Operation : uint8_t {
    None,
    Download,
    Auto,
    BlankCheck,
    Erase,
    Program,
    Verify,
    ReadChip,
    ReadId,
    AddressWrite,
    FirmwareUpgrade,
    // A chip the programmer detected in its socket and burned on its own, from the job
    // it was given by the last download.
    AutoDetect,
};

// Why a failed operation failed.
enum class Cause : uint8_t {
    None,       // it succeeded
    Status,     // the programmer answered with an error status, or a check value was wrong
    TimeOut,    // the programmer stayed silent past the allowance
    Disconnect, // the port went away under it
    Refusal,    // the host would not go on with it
};

struct OperationOutcome {
    int channel = 1;
    Operation operation = Operation::None;
    bool ok = false;
    // The blank check found data: a result of the check, not a failure of it.
    bool notBlank = false;
    std::optional<uint8_t> code; // the programmer's status, when one ended it
    Cause cause = Cause::None;
    std::string text; // the line that tells the result, as the pane shows it
    int64_t elapsedMs = 0;
};

class OutcomeListener {
public:
    virtual ~OutcomeListener() = default;
    virtual void OperationStarted(int /*channel*/, Operation /*operation*/) {}
    virtual void OperationEnded(const OperationOutcome& outcome) = 0;
};

// The name scripts and records use: "auto", "read", "firmware" and so on.
const char* OperationName(Operation op);

// The operations that put an image into a chip: the chips they end on are counted.
inline bool BurnsChips(Operation op) {
    return op == Operation::Auto || op == Operation::Program || op == Operation::AutoDetect;
}

} // namespace tqv
