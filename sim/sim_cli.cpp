/*
 * Turns the simulator's arguments into CliOptions and holds the help text. ParseCommandLine walks
 * argv once from left to right. Options that may concern one programmer lose a "1:" or "2:" prefix
 * in SplitTarget, and forTargets then stores the setting in one or both device entries. Fault
 * texts go on to ParseFault, which fills that device's Faults. Errors travel back as text, empty
 * meaning success, and the first one ends the parse with the options read so far already stored.
 */
#include "sim/sim_cli.h"

#include "core/format.h"

#include <cerrno>
#include <cstdlib>

namespace tqv::sim {

namespace {

// A whole number: decimal or 0x-hexadecimal, nothing else around it.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    // strtoull would skip a leading space and accept a sign, turning "-1" into a huge positive
    // number, so these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // strtoull sets errno on overflow but does not clear it on success, so a leftover value would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The parse must stop at the terminator: "12x" leaves end at the x and is refused. value is
    // written only when everything holds.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

// Requests are numbered from 1, so zero is refused here; on failure value stays as it was.
bool ParseCount(const std::string& text, uint32_t& value) {
    uint64_t v;
    if (!ParseNumber(text, 0xFFFFFFFFu, v) || v == 0) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// "N:rest" names programmer N; anything else is meant for all of them.
bool SplitTarget(const std::string& text, int& target, std::string& rest) {
    // Target 0 stands for both programmers, which is how forTargets reads it.
    target = 0;
    rest = text;
    // Only a digit directly followed by a colon is a prefix. "2:silence-after=3" gives target 2
    // and "silence-after=3", while "error=verify:0x34" has its colon further on and stays whole.
    if (text.size() >= 2 && (text[0] == '1' || text[0] == '2') && text[1] == ':') {
        target = text[0] - '0';
        rest = text.substr(2);
    }
    // No text is refused here, so callers ignore the result and check the rest themselves.
    return true;
}

} // namespace

// Splits at the first '=' and changes faults only once the whole text has proved valid. Other
// fields are left alone, so repeated faults of different kinds add up, while a repeated kind
// replaces its earlier value.
std::string ParseFault(const std::string& text, Faults& faults) {
    const size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    const bool hasValue = eq != std::string::npos;
    auto needCount = [&](uint32_t& field) -> std::string {
        if (!ParseCount(value, field))
            return "fault " + name + " needs a request number from 1, as in " + name + "=3";
        return {};
    };
    if (name == "silence-after") {
        uint64_t v;
        // Unlike the counts, 0 is allowed: N is how many requests still get an answer, so 0 means
        // silence from the first one.
        if (!ParseNumber(value, 0xFFFFFFFFu, v))
            return "fault silence-after needs a number of requests, as in silence-after=3";
        faults.silenceAfter = static_cast<uint32_t>(v);
        return {};
    }
    if (name == "bad-crc") return needCount(faults.badCrcAt);
    if (name == "bad-sum") return needCount(faults.badSumAt);
    if (name == "hangup-at") return needCount(faults.hangupAt);
    if (name == "not-blank" || name == "noise") {
        // "noise=" has an empty value but still an '=', so hasValue is tested rather than the
        // value's length.
        if (hasValue) return "fault " + name + " takes no value";
        (name == "noise" ? faults.noise : faults.notBlank) = true;
        return {};
    }
    if (name == "error") {
        // Without a colon, substr takes the whole value as the operation and the default code
        // below stays in force.
        const size_t colon = value.find(':');
        const std::string op = value.substr(0, colon);
        const auto which = OperationByName(op);
        if (!which)
            return "fault error needs an operation: config, download, erase, blank, program, verify, read, "
                   "readid, "
                   "write or firmware (got '" +
                   op + "')";
        uint8_t code = 0x60;
        if (colon != std::string::npos) {
            uint64_t v;
            // For "verify:0x34" the code part is "0x34", stored as 52. A bare colon leaves an
            // empty number, which ParseNumber refuses.
            if (!ParseNumber(value.substr(colon + 1), 0xFF, v) || v == 0 || v == 6)
                return "fault error needs a status code from 1 to 0xFF other than 6, as in error=verify:0x34";
            code = static_cast<uint8_t>(v);
        }
        // Operation and code are stored together after both have been checked; there is one pair
        // per device, so a later error fault replaces the earlier one.
        faults.errorOp = which;
        faults.errorCode = code;
        return {};
    }
    return "unknown fault '" + name + "' (see --help)";
}

// Options are added to what the caller passes in, nothing is reset first, and a later option
// overrides an earlier one. --help does not stop the walk, so a bad option after it is still
// reported.
std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options) {
    // Target 1 is device[0] and target 2 is device[1]. The programmer count plays no part, so the
    // order of --programmers and the other options does not matter.
    auto forTargets = [&](int target, auto&& apply) {
        for (int i = 0; i < 2; ++i)
            if (target == 0 || target == i + 1) apply(options.device[i]);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only arguments starting with "--" are split, and at the first '=':
        // "--fault=error=verify:0x34" gives the name "--fault" and the value "error=verify:0x34".
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        }
        // Takes the value after '=', or else the next argument, whatever it looks like. Moving i
        // on keeps the loop from reading that argument as an option.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            hasValue = true;
            return true;
        };
        // Everything after "--" belongs to the program, even words that look like options, so the
        // walk ends here.
        if (name == "--") {
            for (int j = i + 1; j < argc; ++j)
                options.program.emplace_back(argv[j]);
            if (options.program.empty()) return "'--' must be followed by the program to start";
            break;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--programmers") {
            if (!takeValue()) return "--programmers needs a value: 1 or 2";
            // Comparing the text itself refuses forms such as "01" and makes the digit subtraction
            // below exact.
            if (value != "1" && value != "2") return "--programmers must be 1 or 2, not '" + value + "'";
            options.programmers = value[0] - '0';
        } else if (name == "--fw-version") {
            if (!takeValue())
                return Fmt("%s needs a version text, as in %s V3.10", name.c_str(), name.c_str());
            int target;
            std::string text;
            SplitTarget(value, target, text);
            // The limit applies to the text without its programmer prefix. Refusing an empty text
            // also makes the look at text[0] below valid.
            if (text.empty() || text.size() > 200)
                return name + " needs a version text of 1 to 200 characters";
            for (char c : text)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
                    return Fmt("%s takes printable ASCII only", name.c_str());
            // "3.10" is stored as "V3.10"; a text that already starts with V is kept.
            if (text[0] != 'V') text.insert(0, 1, 'V');
            forTargets(target, [&](SimOptions& d) { d.version = text; });
        } else if (name == "--loader") {
            // The value is optional, so takeValue is not used: the programmer must be joined on,
            // as in "--loader=2", or the next argument would be swallowed.
            int target = 0;
            if (hasValue) {
                if (value != "1" && value != "2") return "--loader takes no value, or the programmer 1 or 2";
                target = value[0] - '0';
            }
            forTargets(target, [&](SimOptions& d) { d.loader = true; });
        } else if (name == "--chip-id") {
            if (!takeValue()) return "--chip-id needs two ID bytes, as in --chip-id 0xEF,0x40";
            int target;
            std::string text;
            SplitTarget(value, target, text);
            const size_t comma = text.find(',');
            uint64_t first = 0, second = 0;
            // The second number is all that follows the first comma, so "1,2,3" fails because
            // "2,3" is not a whole number.
            if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), 0xFF, first) ||
                !ParseNumber(text.substr(comma + 1), 0xFF, second))
                return "--chip-id needs two bytes separated by a comma, as in --chip-id 0xEF,0x40, not '" +
                       text + "'";
            forTargets(target, [&](SimOptions& d) {
                d.chipId = std::array<uint8_t, 2>{static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
            });
        } else if (name == "--empty-socket") {
            int target = 0;
            if (hasValue) {
                if (value != "1" && value != "2")
                    return "--empty-socket takes no value, or the programmer 1 or 2";
                target = value[0] - '0';
            }
            forTargets(target, [&](SimOptions& d) { d.emptySocket = true; });
        } else if (name == "--insert-every") {
            if (!takeValue()) return "--insert-every needs a time in milliseconds, as in --insert-every 200";
            int target;
            std::string text;
            SplitTarget(value, target, text);
            uint64_t ms;
            // An interval of 0 in SimOptions means no chip is ever inserted, which is what leaving
            // the option out gives. The upper bound is one hour and fits the 32-bit field.
            if (!ParseNumber(text, 3600000, ms) || ms < 10)
                return "--insert-every needs milliseconds from 10 to 3600000, not '" + text + "'";
            forTargets(target, [&](SimOptions& d) { d.insertEveryMs = static_cast<uint32_t>(ms); });
        } else if (name == "--answer-delay") {
            if (!takeValue()) return "--answer-delay needs a time in milliseconds, as in --answer-delay 2:30";
            int target;
            std::string text;
            SplitTarget(value, target, text);
            uint64_t ms;
            if (!ParseNumber(text, 10000, ms))
                return "--answer-delay needs milliseconds from 0 to 10000, not '" + text + "'";
            forTargets(target, [&](SimOptions& d) { d.answerDelayMs = static_cast<uint32_t>(ms); });
        } else if (name == "--link-dir") {
            if (!takeValue() || value.empty()) return "--link-dir needs a directory";
            options.linkDir = value;
        } else if (name == "--fast") {
            // --fast and --paced write the same flag, so the last one given wins.
            options.paced = false;
        } else if (name == "--paced") {
            options.paced = true;
        } else if (name == "--verbose" || name == "-v") {
            options.verbose = true;
        } else if (name == "--fault") {
            if (!takeValue()) return "--fault needs a fault, as in --fault 2:silence-after=3";
            int target;
            std::string text;
            SplitTarget(value, target, text);
            std::string error;
            // With no prefix the text is parsed once for each device; after a first error the
            // second pass is skipped, so the message is kept.
            forTargets(target, [&](SimOptions& d) {
                if (error.empty()) error = ParseFault(text, d.faults);
            });
            if (!error.empty()) return error;
        } else {
            return "unknown option '" + arg + "'";
        }
        // The branches for these flags do not look at hasValue, so "--fast=1" is caught here. The
        // short forms never carry a value, since only "--" arguments are split.
        if (hasValue && (name == "--help" || name == "--fast" || name == "--paced" || name == "--verbose"))
            return name + " takes no value";
    }
    return {};
}

// The defaults and ranges in this text are typed by hand, such as 0x60 for a fault code or 10 to
// 3600000 ms, and must change together with the checks above.
std::string HelpText() {
    return R"(Usage: tolvanqv-sim [OPTIONS] [-- PROGRAM [ARGS...]]
       tolvanqv-sim make-firmware --version TEXT [--end-address N] OUT

Serves one or two simulated TolvanQV-Zeza programmers on pseudo-terminals and prints
their paths. With "-- PROGRAM ARGS" it starts PROGRAM with TOLVANQV_PORTS set to the
paths (joined by ':') and stops when PROGRAM ends; otherwise it runs until interrupted.

Options:
  --programmers N         serve N programmers, 1 or 2 (default 2)
  --fw-version [P:]TEXT   firmware version to identify with (default V3.10)
  --loader[=P]            start in firmware-loader mode (short identification)
  --paced                 send and take bytes at the line rate, about 180 KB/s
                          (2,000,000 baud, 8 data and 2 stop bits; the default)
  --fast                  send and take bytes as fast as the other side goes
  --fault [P:]FAULT       inject a fault (repeatable); P: only programmer 1 or 2
  --chip-id [P:]B1,B2     the chip's ID bytes (maker first) that Read ID answers;
                          default: the bytes the program's settings name, which
                          are the catalogue's for the chosen chip (0xEF,0x40
                          where they name none)
  --empty-socket[=P]      no chip in the socket: Read ID answers 0x00 0x00
  --insert-every [P:]MS   automatic chip detection: once a configuration with
                          automatic detection and its download have come, a chip
                          is put in the socket every MS ms (10 to 3600000) and
                          burned as configured from the downloaded data, with its
                          progress and completion reports; closing the port ends it
  --answer-delay [P:]MS   hold every answer and report MS ms (0 to 10000) before
                          sending it: a programmer slower than its twin
  --link-dir DIR          name each port also DIR/programmerN, a link that keeps
                          its name when the programmer is unplugged and plugged in
                          again; the links are printed and passed on
  -v, --verbose           log every request, and every refused one with the
                          reason, to standard error
  -h, --help              show this text
  --version               show the program's version

Faults (requests count from 1 and include the identification query):
  silence-after=N         answer the first N requests, then nothing at all
  bad-crc=N               the answer to request N carries a wrong check value
                          (an identification reply: a wrong signature)
  bad-sum=N               streamed-download block N is answered with a wrong sum
  error=OP[:CODE]         every OP request fails with status CODE (default 0x60);
                          OP: config download erase blank program verify read
                              readid write firmware
  not-blank               a chip put in the socket holds data until it is erased
  noise                   a few noise bytes (never 0xC0) before every frame sent
  hangup-at=N             close the port half way through request N's transfer
                          (its answer, or its raw stream); the port stays closed

Plugging: SIGUSR1 unplugs programmer 1 (its port goes away) or plugs it in again on
a new pseudo-terminal; SIGUSR2 does the same for programmer 2.

make-firmware writes a firmware image file (TLxQVZeza.TFR) that the program loads
at start-up and that the simulated loader accepts: after an upgrade with it a
programmer identifies with TEXT. N, the end address, defaults to 0x6000 (16 blocks).

Exit status: PROGRAM's, or 0; 2 for a bad option.
)";
}

} // namespace tqv::sim
