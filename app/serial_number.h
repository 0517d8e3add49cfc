#pragma once
// Serial numbers written into the image: the online number each chip of a Program or
// Auto run gets for its own, and the fixed text of the "Config S/N Constant" dialog.

#include "core/controls.h"
#include "core/panel.h"
#include "core/serial_ledger.h"
#include "data/data_buffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tqv {

class Station;
struct ProgrammerChannel;

// The number a chip is burned with, its four bytes as the image holds them, and the
// checksums of the image with them in place.
struct ChipNumber {
    uint32_t number = 0;
    uint32_t address = 0;
    std::array<uint8_t, 4> bytes{};
    ChecksumState sums;
    std::optional<std::string> ledgerJob; // the ledger's job, when a ledger handed it out
};

// Hands out the online numbers: the lowest one a failed chip gave back first, else the
// one SNEdit shows, which then moves on by the gain. SNEdit always shows the number the
// next chip gets. A number the operator types (or a project or the command line sets)
// starts the count afresh there.
struct SerialNumberPool {
    std::set<uint32_t> returned;
    uint32_t next = 0; // the next number never handed out
    std::string shown; // the SNEdit text the pool wrote last
    // The number the running job of each channel holds, until it ends, and the ledger's
    // job it came from, if a ledger handed it out.
    struct Held {
        uint32_t number = 0;
        std::optional<std::string> ledgerJob;
    };
    std::array<std::optional<Held>, 2> held;
};

// With records kept, the front end gives the station its ledger: the online numbers of
// a job are then the ledger's, counted across runs (and, on a line's shared database,
// across stations). job names the job as the records do (empty: the project file's
// name, else the image file's).
struct SerialLedgerLink {
    SerialLedger* ledger = nullptr;
    std::string job;
};

// The "Config S/N Constant" dialog as the logic sees it.
struct ConfigSNForm : ControlSet {
    Window TConfigSNForm{this, "TConfigSNForm"};
    Label Label1{this, "Label1"};
    Edit AddrEditSN{this, "AddrEditSN"};
    Label Label2{this, "Label2"};
    Edit EditDataSN{this, "EditDataSN"};
    Button BitBtnOK{this, "BitBtnOK"};
    Button BitBtnCancel{this, "BitBtnCancel"};
};

void InitConfigSNForm(ConfigSNForm& form);

// Enables the serial-number controls exactly when "Enable S/N" is checked.
void CheckBoxSNClick(Station& st);
// Online serial numbers: "Enable S/N" and the online box both checked.
bool OnlineSerialNumbers(const Panel& p);
// Before the chips of a Program or Auto run get their numbers: refuses (CommandError,
// nothing changed) when the four bytes would not all fit in the image, takes back the
// number of a job that stopped without ending, and takes the image's checksums over the
// working range as they stand.
void BeginNumberedRun(Station& st);
// The next chip's number, written into the shared image (which shows the last started
// chip's) with the checksums of that chip's image. Call BeginNumberedRun first.
ChipNumber TakeSerialNumber(Station& st);
// The channel's job is burned with number: its copy of the settings gets it.
void GiveJobSerialNumber(Station& st, ProgrammerChannel& ch, const ChipNumber& c);
// The job of the channel ended: a chip that failed gives its number back.
void SerialNumberJobEnded(Station& st, ProgrammerChannel& ch, bool ok);
// Shows the fixed-S/N dialog.
void BitBtnFixSNClick(Station& st);
// OK of the fixed-S/N dialog.
void ConfigSNOkClick(Station& st);

void WireSerialNumbers(Station& st);

} // namespace tqv
