#include "cli/options.h"

#include "core/format.h"
#include "core/int_conv.h"
#include "core/texts.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace tqv::cli {

namespace {

struct CommandInfo {
    Command command;
    const char* name;
    const char* synopsis;
    const char* summary;
};

constexpr std::array<CommandInfo, 18> Commands{{
    {Command::List, "list", "list [--port PATH]...", "the programmers found, with their identification"},
    {Command::Chips, "chips", "chips [PATTERN]",
     "catalogue rows whose name matches PATTERN (* and ? allowed)"},
    {Command::Auto, "auto", "auto --chip NAME IMAGE", "automatic programming (blank/erase, program, verify)"},
    {Command::Program, "program", "program --chip NAME IMAGE", "program the chip"},
    {Command::Verify, "verify", "verify --chip NAME IMAGE", "verify the chip against the image"},
    {Command::Download, "download", "download --chip NAME IMAGE", "download the job to the programmers"},
    {Command::Erase, "erase", "erase --chip NAME", "erase the chip"},
    {Command::Blank, "blank", "blank --chip NAME", "blank check"},
    {Command::Id, "id", "id --chip NAME", "read the chip ID and status (channel 1)"},
    {Command::Read, "read", "read --chip NAME -o FILE [--size chip|data IMAGE]",
     "read the chip into FILE (channel 1)"},
    {Command::WriteAddress, "write-address", "write-address --chip NAME --address A --data TEXT",
     "write TEXT at address A (channel 1)"},
    {Command::Watch, "watch", "watch --chip NAME IMAGE --auto-detect [--limit N]",
     "download the job, then report every chip the programmers burn"},
    {Command::Firmware, "firmware", "firmware IMAGE", "upgrade the firmware of every programmer"},
    {Command::Records, "records", "records [summary] [FILTERS] [--json|--csv]",
     "list the production records, or their yield"},
    {Command::Detect, "detect", "detect --chip NAME",
     "read the chip's ID and name its maker and matching chips (channel 1)"},
    {Command::ProjectSave, "project", "project save FILE --chip NAME IMAGE [SETTINGS]",
     "write the job as a project file (.BNP) that --project opens"},
    {Command::Doctor, "doctor", "doctor [--port PATH]...",
     "check the set-up: ports, groups, ModemManager, firmware"},
    {Command::Serve, "serve", "serve [--records URL] [--listen ADDRESS:PORT] [--token-file FILE]",
     "serve the line's live page (stations, yield, failures) from the records"},
}};

const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& c : Commands)
        if (name == c.name) return &c;
    return nullptr;
}

// Which commands take an option.
enum Takes : unsigned {
    TakesPorts = 1,    // every command that opens ports
    TakesOutput = 2,   // --json, --log
    TakesChip = 4,     // the operations and watch
    TakesSettings = 8, // burn control, voltage, serial numbers, limits
    TakesRead = 16,
    TakesAddress = 32,
    TakesFirmware = 64,  // --firmware IMAGE
    TakesRecords = 128,  // --records URL, --station: where the records are
    TakesRecordOf = 256, // --operator, --job: what a chip's record names
    TakesQuery = 512,    // the filters and forms of the records list
    TakesCheckId = 1024, // --check-id
    TakesServe = 2048,   // --listen, --token, --token-file, and --records
};

unsigned TakesOf(Command c) {
    switch (c) {
    case Command::None:
    case Command::Chips:
        return 0;
    case Command::Firmware:
        return TakesPorts | TakesOutput;
    case Command::Doctor:
        return TakesPorts;
    case Command::ProjectSave:
        return TakesChip | TakesSettings;
    case Command::List:
        return TakesPorts | TakesOutput | TakesFirmware;
    case Command::Records:
        return TakesRecords | TakesQuery;
    case Command::Serve:
        return TakesServe;
    case Command::Auto:
    case Command::Program:
    case Command::Verify:
    case Command::Erase:
        return TakesPorts | TakesOutput | TakesChip | TakesSettings | TakesFirmware | TakesCheckId |
               TakesRecords | TakesRecordOf;
    case Command::Download:
    case Command::Blank:
    case Command::Id:
    case Command::Detect:
    case Command::Watch:
        return TakesPorts | TakesOutput | TakesChip | TakesSettings | TakesFirmware | TakesRecords |
               TakesRecordOf;
    case Command::Read:
        return TakesPorts | TakesOutput | TakesChip | TakesSettings | TakesFirmware | TakesRead |
               TakesRecords | TakesRecordOf;
    case Command::WriteAddress:
        return TakesPorts | TakesOutput | TakesChip | TakesSettings | TakesFirmware | TakesAddress |
               TakesRecords | TakesRecordOf;
    }
    return 0;
}

bool NeedsImage(Command c) {
    return c == Command::Auto || c == Command::Program || c == Command::Verify || c == Command::Download ||
           c == Command::Watch || c == Command::Firmware;
}

// The program's integer rule, then the control's range.
int Ranged(const std::string& option, const std::string& text, int low, int high) {
    const int32_t v = StrToInt(text);
    if (v < low || v > high) throw UsageError(Fmt(msg::CliOutOfRange.en, option.c_str(), v, low, high));
    return v;
}

int Choice(const std::string& option, const std::string& text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (text == n) return i;
        ++i;
    }
    std::string all;
    for (const char* n : names)
        all += (all.empty() ? "" : ", ") + std::string(n);
    throw UsageError(option + ": \"" + text + "\" is not one of " + all);
}

// --listen ADDRESS:PORT, the address in brackets when it is IPv6 ("[::]:8750").
void ListenAt(const std::string& option, const std::string& text, Options& o) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw UsageError(option + ": \"" + text + "\" is not ADDRESS:PORT (such as 0.0.0.0:8750)");
    std::string address = text.substr(0, colon);
    if (address.front() == '[') {
        if (address.size() < 3 || address.back() != ']')
            throw UsageError(option + ": \"" + text + "\" is not [IPv6 ADDRESS]:PORT");
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string::npos) {
        throw UsageError(option + ": an IPv6 address goes in brackets, such as [::1]:8750");
    }
    o.listenPort = Ranged(option, text.substr(colon + 1), 0, 65535);
    o.listenAddress = address;
}

// A moment of --since or --until: an ISO 8601 date or date and time, in local time
// unless it names its offset ("Z", "+02:00").
int64_t MomentMs(const std::string& option, const std::string& text) {
    const QString t = QString::fromStdString(text);
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (day.isValid()) at = day.startOfDay();
    }
    if (!at.isValid())
        throw UsageError(option + ": \"" + text +
                         "\" is not a date (2024-05-06) or a time (2024-05-06T14:03)");
    return at.toMSecsSinceEpoch();
}

} // namespace

const char* CommandName(Command command) {
    for (const CommandInfo& c : Commands)
        if (c.command == command) return c.name;
    return "";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    size_t i = 0;
    if (i < args.size() && !args[i].empty() && args[i][0] != '-') {
        const CommandInfo* c = FindCommand(args[i]);
        if (!c) throw UsageError("unknown command \"" + args[i] + "\"");
        o.command = c->command;
        ++i;
    }
    const unsigned takes = TakesOf(o.command);
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw UsageError(arg + " takes no value");
            return true;
        };
        auto need = [&](unsigned what) {
            if (!(takes & what))
                throw UsageError(Fmt("%s does not take %s",
                                     o.command == Command::None ? "tolvanqv-cli" : CommandName(o.command),
                                     arg.c_str()));
        };
        if (arg == "--help" || arg == "-h") {
            o.help = flag();
        } else if (arg == "--version") {
            o.version = flag();
        } else if (arg == "--cn") {
            o.chinese = flag();
        } else if (arg == "--port") {
            need(TakesPorts);
            o.ports.push_back(value());
        } else if (arg == "--channels") {
            need(TakesPorts);
            o.channels = static_cast<Channels>(Choice(arg, value(), {"1", "2", "all"}));
        } else if (arg == "--log") {
            need(TakesOutput);
            o.logFile = value();
        } else if (arg == "--json") {
            if (!(takes & TakesQuery)) need(TakesOutput);
            o.json = flag();
        } else if (arg == "--firmware") {
            need(TakesFirmware);
            o.firmware = value();
            if (o.firmware.empty()) throw UsageError("--firmware needs an image file");
        } else if (arg == "--chip") {
            need(TakesChip);
            o.chip = value();
        } else if (arg == "--project") {
            need(TakesChip);
            if (o.command == Command::ProjectSave)
                throw UsageError("project save names its FILE without --project");
            o.project = value();
            if (o.project.empty()) throw UsageError("--project needs a project file");
        } else if (arg == "--blank" || arg == "--erase" || arg == "--no-prog" || arg == "--no-verify") {
            need(TakesSettings);
            flag();
            (arg == "--blank"     ? o.blank
             : arg == "--erase"   ? o.erase
             : arg == "--no-prog" ? o.prog
                                  : o.verify) = arg == "--blank" || arg == "--erase";
        } else if (arg == "--voltage") {
            need(TakesSettings);
            o.voltage = Choice(arg, value(), {"3.3", "5.0", "1.8"});
        } else if (arg == "--clock") {
            need(TakesSettings);
            o.clock = Choice(arg, value(), {"100k", "200k", "400k", "1m"});
        } else if (arg == "--not-blank-error") {
            need(TakesSettings);
            o.notBlankError = flag();
        } else if (arg == "--user-chip-size") {
            need(TakesSettings);
            o.userChipSize = flag();
        } else if (arg == "--sn-initial" || arg == "--sn-step" || arg == "--sn-address") {
            need(TakesSettings);
            const std::string v = value();
            StrToInt(v); // the fields are read with this rule; a bad one ends here, not mid-run
            (arg == "--sn-initial" ? o.snInitial : arg == "--sn-step" ? o.snStep : o.snAddress) = v;
        } else if (arg == "--sn-big-endian") {
            need(TakesSettings);
            o.snBigEndian = flag();
        } else if (arg == "--sn-string") {
            need(TakesSettings);
            o.snString = flag();
        } else if (arg == "--online-sn") {
            need(TakesSettings);
            o.onlineSn = flag();
        } else if (arg == "--limit") {
            need(TakesSettings);
            o.limit = Ranged(arg, value(), 0, 1000000);
        } else if (arg == "--auto-detect") {
            need(TakesSettings);
            o.autoDetect = flag();
        } else if (arg == "--chip-in") {
            need(TakesSettings);
            o.chipIn = Ranged(arg, value(), 300, 1500);
        } else if (arg == "--chip-off") {
            need(TakesSettings);
            o.chipOff = Ranged(arg, value(), 300, 2000);
        } else if (arg == "--power-on") {
            need(TakesSettings);
            o.powerOn = Ranged(arg, value(), 10, 2000);
        } else if (arg == "--check-id") {
            need(TakesCheckId);
            o.checkId = flag();
        } else if (arg == "-o" || arg == "--output") {
            need(TakesRead);
            o.output = value();
        } else if (arg == "--size") {
            need(TakesRead);
            o.readSize = static_cast<ReadSize>(Choice(arg, value(), {"chip", "data"}));
        } else if (arg == "--address") {
            need(TakesAddress);
            o.address = value();
            StrToInt(o.address);
        } else if (arg == "--data") {
            need(TakesAddress);
            o.data = value();
            o.dataGiven = true;
        } else if (arg == "--records") {
            if (!(takes & TakesServe)) need(TakesRecords);
            o.records = value();
        } else if (arg == "--listen") {
            need(TakesServe);
            ListenAt(arg, value(), o);
        } else if (arg == "--token") {
            need(TakesServe);
            o.token = value();
            if (o.token->empty()) throw UsageError("--token needs a token");
        } else if (arg == "--token-file") {
            need(TakesServe);
            o.tokenFile = value();
            if (o.tokenFile.empty()) throw UsageError("--token-file needs a file");
        } else if (arg == "--station") {
            need(TakesRecords);
            o.station = value();
            if (o.station.empty()) throw UsageError("--station needs a name");
        } else if (arg == "--operator") {
            need(TakesRecordOf);
            o.operatorName = value();
        } else if (arg == "--job") {
            if (!(takes & TakesQuery)) need(TakesRecordOf);
            o.job = value();
        } else if (arg == "--since" || arg == "--until") {
            need(TakesQuery);
            (arg == "--since" ? o.since : o.until) = MomentMs(arg, value());
        } else if (arg == "--serial") {
            need(TakesQuery);
            const std::string v = value();
            // A 32-bit number in decimal or 0x hex; a minus would wrap round to another chip's.
            if (v.find('-') != std::string::npos)
                throw UsageError("--serial: \"" + v + "\" is not a serial number");
            o.serial = static_cast<uint32_t>(StrToInt(v));
        } else if (arg == "--result") {
            need(TakesQuery);
            o.result = value();
            Choice(arg, *o.result, {"ok", "ng", "unfinished", "running"});
        } else if (arg == "--csv") {
            need(TakesQuery);
            o.csv = flag();
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (o.help || o.version) return o;

    const char* name = CommandName(o.command);
    auto tooMany = [&](size_t allowed) {
        if (positional.size() > allowed)
            throw UsageError(Fmt("%s: unexpected argument \"%s\"", name, positional[allowed].c_str()));
    };
    switch (o.command) {
    case Command::None:
        throw UsageError("no command given");
    case Command::Chips:
        tooMany(1);
        if (!positional.empty()) o.pattern = positional[0];
        return o;
    case Command::Read:
        tooMany(1);
        if (!positional.empty()) o.image = positional[0];
        if (o.output.empty()) throw UsageError("read needs -o FILE");
        if (o.readSize == ReadSize::Data && o.image.empty())
            throw UsageError("read --size data needs the IMAGE whose size is read");
        break;
    case Command::Records:
        tooMany(1);
        if (!positional.empty() && positional[0] != "summary")
            throw UsageError(Fmt("records: unexpected argument \"%s\" (records summary shows the yield)",
                                 positional[0].c_str()));
        o.summary = !positional.empty();
        break;
    case Command::Serve:
        tooMany(0);
        if (o.token && !o.tokenFile.empty())
            throw UsageError("serve: give --token or --token-file, not both");
        break;
    case Command::ProjectSave:
        if (positional.empty() || positional[0] != "save")
            throw UsageError("project: say \"project save FILE --chip NAME IMAGE\"");
        if (positional.size() < 3) throw UsageError("project save needs a FILE and an IMAGE");
        tooMany(3);
        o.project = positional[1];
        o.image = positional[2];
        break;
    case Command::WriteAddress:
        tooMany(0);
        if (o.address.empty() || !o.dataGiven)
            throw UsageError("write-address needs --address A and --data TEXT");
        break;
    default:
        if (NeedsImage(o.command) && !(o.command != Command::Firmware && !o.project.empty())) {
            tooMany(1);
            if (positional.empty()) throw UsageError(Fmt("%s needs an IMAGE file", name));
            o.image = positional[0];
        } else if (!o.project.empty() && !positional.empty()) {
            throw UsageError(
                Fmt("%s: the project holds the image; \"%s\" is one too many", name, positional[0].c_str()));
        } else {
            tooMany(0);
        }
        break;
    }
    if (o.json && o.csv) throw UsageError("records: --json and --csv cannot be given together");
    if (!o.project.empty() && o.command != Command::ProjectSave && !o.chip.empty())
        throw UsageError(Fmt("%s: the project holds the chip; give --project or --chip, not both", name));
    if (o.command == Command::ProjectSave && o.chip.empty())
        throw UsageError("project save needs --chip NAME");
    if ((TakesOf(o.command) & TakesChip) && o.chip.empty() && o.project.empty())
        throw UsageError(Fmt("%s needs --chip NAME or --project FILE", name));
    if (o.command == Command::Watch && !o.autoDetect)
        throw UsageError("watch needs --auto-detect: the programmers start each chip themselves");
    return o;
}

std::string HelpText(Command command) {
    static constexpr const char* Common = R"(
Programmers:
  --port PATH          a programmer's serial port (repeatable, in channel order);
                       otherwise TOLVANQV_PORTS or the USB serial ports, as in the windows
  --channels 1|2|all   the channels that take part (default all)
Output:
  --json               one JSON object per channel on standard output at the end;
                       the information lines then go to standard error
  --log FILE           write the information lines to FILE as well
  --cn                 the Chinese edition's texts
  -h, --help           this text
  --version            the program's version
)";
    static constexpr const char* FirmwareOption = R"(
Firmware:
  --firmware IMAGE     a programmer found in loader mode or with older firmware than
                       IMAGE is upgraded with it first, as the windows do at start-up
)";
    static constexpr const char* Settings = R"(
Chip and settings (as on the main window):
  --chip NAME          the chip, as "tolvanqv-cli chips" names it
  --project FILE       the job of a project file (.BNP): its chip, settings and image,
                       in place of --chip and IMAGE; the options below still apply
  --blank, --erase     check blank / erase before programming (Auto)
  --no-prog, --no-verify
                       leave out programming / verification (Auto)
  --voltage 3.3|5.0|1.8
  --clock 100k|200k|400k|1m
                       serial clock of EEPROMs
  --not-blank-error    a chip that is not blank is an error
  --user-chip-size     process by the chip's full size, not by the data's size
  --sn-initial N, --sn-step N, --sn-address A
                       serial numbers ("Enable S/N"); N in decimal or 0x hex
  --sn-big-endian, --sn-string, --online-sn
  --limit N            limited number of chips (0 to 1000000)
  --auto-detect        automatic chip detection, with
  --chip-in MS, --chip-off MS, --power-on MS
                       its chip-in (300-1500), chip-off (300-2000) and power-on
                       (10-2000) times
)";
    std::string out;
    if (command == Command::None) {
        out = "Usage: tolvanqv-cli COMMAND [OPTIONS] [ARGS]\n\n"
              "Runs the operations of the TolvanQV-Zeza programmer windows from the command line.\n\n"
              "Commands:\n";
        for (const CommandInfo& c : Commands)
            out += "  " + std::string(c.name) + std::string(15 - std::string_view(c.name).size(), ' ') +
                   c.summary + "\n";
        out += "\n\"tolvanqv-cli COMMAND --help\" describes a command and its options,\n"
               "\"tolvanqv-cli --version\" prints the program's version.\n";
    } else {
        for (const CommandInfo& c : Commands)
            if (c.command == command)
                out = Fmt("Usage: tolvanqv-cli %s [OPTIONS]\n\n%s.\n", c.synopsis, c.summary);
        const unsigned takes = TakesOf(command);
        if (command == Command::Chips)
            out += "\nPrints name, group, size, family and voltage of each matching row.\n"
                   "  --cn                 the Chinese edition's group names\n";
        if (NeedsImage(command) && command != Command::Firmware)
            out += "\nIMAGE: a binary (.bin), Intel HEX (.hex), TI-TXT (.txt) or S-record (.s19) file.\n";
        if (takes & TakesRead)
            out += "\nRead:\n  -o, --output FILE    where the chip data go (replaced only when complete)\n"
                   "  --size chip|data     read the chip's size, or the size of IMAGE (plain SPI flash)\n";
        if (takes & TakesAddress)
            out += "\nAddress write:\n  --address A          start address\n"
                   "  --data TEXT          the bytes to write (the text's UTF-8 bytes)\n";
        if (command == Command::Watch)
            out += "\nReports every completion the programmers send, with running OK/NG counts, until\n"
                   "interrupted (Ctrl-C) or --limit chips are done.\n";
        if (command == Command::Firmware)
            out += "\nIMAGE: a firmware image file (TLxQVZeza.TFR). Every programmer found is upgraded,\n"
                   "whatever firmware it runs; one in loader mode or with older firmware is upgraded\n"
                   "as soon as it is found. Each programmer's result is reported on its own line.\n";
        if (command == Command::Records)
            out +=
                "\nLists the chips on record, oldest first: the station's own database, or the line's\n"
                "shared database with --records.\n"
                "  --since TIME, --until TIME\n"
                "                       chips started from / before TIME (2024-05-06 or 2024-05-06T14:03,\n"
                "                       local time unless it ends in Z or an offset)\n"
                "  --job NAME, --station NAME, --serial N, --result ok|ng|unfinished\n"
                "  --json               one JSON object a line\n"
                "  --csv                comma-separated values (RFC 4180) with a heading line\n"
                "\n\"records summary\" shows the yield of the chips that match instead: OK, NG and\n"
                "unfinished chips and the rate of OK, by day (UTC), job, chip, station and channel.\n"
                "Chips still running are not counted.\n";
        if (command == Command::Serve)
            out += "\nServes one read-only page that shows the whole line live: a tile per station and\n"
                   "channel (idle, or working with its operation and percent; its last result, chip,\n"
                   "job and last chip), the yield of the current job with a chart per hour, and the\n"
                   "last 50 failures. The page follows the records within 2 s, in English or Chinese\n"
                   "(?lang=cn, or the browser's language). Nothing on it writes anything.\n"
                   "  --records URL        the line's shared database,\n"
                   "                       postgresql://user:password@host/db (default:\n"
                   "                       TOLVANQV_RECORDS, else the station's own database)\n"
                   "  --listen ADDRESS:PORT\n"
                   "                       where to listen (default 127.0.0.1:8750, this computer\n"
                   "                       only); 0.0.0.0:8750 opens the page to the shop floor,\n"
                   "                       [::]:8750 for IPv6 too; port 0 takes a free one\n"
                   "  --token-file FILE    ask every browser for the token on FILE's first line:\n"
                   "                       http://HOST:PORT/?token=TOKEN once, then a cookie keeps it\n"
                   "  --token TEXT         the token itself (seen by every user of \"ps\"; prefer\n"
                   "                       --token-file or TOLVANQV_SERVE_TOKEN)\n"
                   "Stops on Ctrl-C or SIGTERM.\n";
        if (takes & TakesRecordOf)
            out += "\nRecords (one per chip, in the station's database):\n"
                   "  --operator NAME      who runs the station\n"
                   "  --job NAME           the job (default: the image file's name)\n";
        if (takes & TakesRecords)
            out += "  --station NAME       the station (default: the host name)\n"
                   "  --records URL        the line's shared database, postgresql://user:password@host/db\n"
                   "                       (default: TOLVANQV_RECORDS)\n";
        if (command == Command::Detect)
            out += "\nPrints the chip's ID bytes, the maker their JEDEC code names and the catalogue\n"
                   "chips with the same ID. An ID of all 0x00 or all 0xFF is no chip, or a bad contact\n"
                   "(status 1).\n";
        if (command == Command::Doctor)
            out += "\nPrints each finding with its fix: the candidate ports (owner, group, mode, whether\n"
                   "you may open them, who holds a busy one, whether a programmer answers), your\n"
                   "groups, a running ModemManager, the firmware image TLxQVZeza.TFR. Status 0 only\n"
                   "when a programmer can be used.\n";
        if (takes & TakesCheckId)
            out += "\nChip check:\n  --check-id           read the chip's ID first; refuse (status 1, "
                   "nothing erased\n"
                   "                       or written) when the socket is empty or holds another chip\n";
        if (takes & TakesSettings) out += Settings;
        if (takes & TakesFirmware) out += FirmwareOption;
        if (takes & TakesPorts) out += Common;
    }
    if (command == Command::Serve) {
        out += "\nExit status: 0 stopped by Ctrl-C or SIGTERM, 1 the records or the address cannot\n"
               "be used, 2 usage error or no token in the token file.\n";
        return out;
    }
    out += "\nExit status: 0 every started channel succeeded, 1 an operation failed, 2 usage\n"
           "error or bad input file, 3 no programmer found.\n";
    return out;
}

} // namespace tqv::cli
