#pragma once
// The command line of tolvanqv-cli: which command, on which programmers, and the
// operator's settings it stands for. Parsing checks everything before a port is opened.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tqv::cli {

enum class Command {
    None, // only --help
    List,
    Chips,
    Auto,
    Program,
    Verify,
    Download,
    Erase,
    Blank,
    Id,
    Read,
    WriteAddress,
    Watch,
    Firmware,
    Records,
    Detect,
    Doctor,
    ProjectSave, // project save FILE: writes the job as a project file
    Serve,       // the line's page over HTTP, read from the records
};

// A wrong command line: the text says what is wrong; the program exits with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Channels { One, Two, All };
enum class ReadSize { Chip, Data };

struct Options {
    Command command = Command::None;
    bool help = false;
    bool version = false; // --version: print the program's version and exit

    std::vector<std::string> ports; // --port, in order; empty: the port source
    Channels channels = Channels::All;
    bool chinese = false;
    std::string logFile;
    bool json = false;

    std::string chip;
    std::string image; // the data file of the operation, or the firmware image
    // --firmware: the image that programmers in loader mode or with older firmware are
    // upgraded with when they are found, as at the windows' start-up.
    std::string firmware;
    // --project FILE: the job (chip, settings, image) from a project file; for
    // "project save", the file to write.
    std::string project;
    std::string pattern; // chips [PATTERN]

    // Burn control; unset leaves the box as the chip choice left it.
    std::optional<bool> blank, erase, prog, verify;
    std::optional<int> voltage; // index of RadioGpVolt: 0 3.3V, 1 5.0V, 2 1.8V
    std::optional<int> clock;   // index of RadioGroupSpd: 0 100 kHz .. 3 1 MHz
    bool notBlankError = false;
    bool userChipSize = false;

    // Serial numbers: the texts go into the fields as typed (they were checked here).
    std::optional<std::string> snInitial, snStep, snAddress;
    bool snBigEndian = false;
    bool snString = false;
    bool onlineSn = false;
    // The firmware image this run carries, if any.
    const std::string& FirmwareImage() const { return command == Command::Firmware ? image : firmware; }
    bool SerialNumbers() const {
        return snInitial || snStep || snAddress || snBigEndian || snString || onlineSn;
    }

    std::optional<int> limit;
    bool autoDetect = false;
    std::optional<int> chipIn, chipOff, powerOn; // milliseconds

    std::string output; // read -o FILE
    ReadSize readSize = ReadSize::Chip;
    std::string address; // write-address --address, as typed
    std::string data;    // write-address --data
    bool dataGiven = false;

    // Production records: who and what a chip's record names, and where it goes.
    std::string operatorName, job, station;
    std::optional<std::string> records; // --records URL: the line's shared database
    // records: the filters (times in UTC milliseconds) and the form of the list.
    std::optional<int64_t> since, until;
    std::optional<uint64_t> serial;
    std::optional<std::string> result;
    bool csv = false;
    bool summary = false; // records summary: the yield, not the chips
    // Read the chip's ID before the operation and refuse a missing or another chip.
    bool checkId = false;

    // serve: where the page listens, and the token it asks for (--token, else the first
    // line of --token-file, else TOLVANQV_SERVE_TOKEN).
    std::string listenAddress = "127.0.0.1";
    int listenPort = DefaultServePort;
    std::optional<std::string> token;
    std::string tokenFile;
    static constexpr int DefaultServePort = 8750;
};

// args: the command line without the program name. Throws UsageError, or the
// ConversionError of the program's integer rule for a bad number.
Options ParseOptions(const std::vector<std::string>& args);

// The command's name on the command line ("write-address"), and its help text.
const char* CommandName(Command command);
std::string HelpText(Command command);

} // namespace tqv::cli
