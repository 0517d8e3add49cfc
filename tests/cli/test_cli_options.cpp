// The command line as parsed: what each command takes, and the refusals that end a run
// with status 2 before anything is opened.
#include "cli/options.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tqv::cli {
namespace {

// The arguments come without the program's own name, so the first one is already the command or an
// option that stands alone.
Options Parse(std::vector<std::string> args) {
    return ParseOptions(args);
}

// Options may surround the image, a value may follow as its own argument or after an equals sign,
// and a repeated --port adds to the list in the order given.
TEST(CliOptions, MapsTheOperatorSettings) {
    const Options o = Parse({"auto",         "--chip",        "W25x05xx",      "img.hex",   "--port",
                             "/dev/a",       "--port=/dev/b", "--channels",    "2",         "--erase",
                             "--no-verify",  "--voltage",     "1.8",           "--clock",   "400k",
                             "--sn-initial", "0x10",          "--sn-step",     "2",         "--online-sn",
                             "--limit",      "0x20",          "--auto-detect", "--chip-in", "700",
                             "--cn",         "--json",        "--log",         "run.log"});
    EXPECT_EQ(o.command, Command::Auto);
    EXPECT_EQ(o.image, "img.hex");
    EXPECT_EQ(o.ports, (std::vector<std::string>{"/dev/a", "/dev/b"}));
    EXPECT_EQ(o.channels, Channels::Two);
    EXPECT_EQ(o.erase, true);
    EXPECT_EQ(o.verify, false);
    // Neither form of the blank option was given, so it stays unset. That is a third state beside
    // the true of --erase and the false of --no-verify.
    EXPECT_FALSE(o.blank.has_value());
    // Stored as a position in the list 3.3, 5.0, 1.8, counted from 0, not as a voltage.
    EXPECT_EQ(o.voltage, 2);
    EXPECT_EQ(o.clock, 2);
    // Serial-number fields keep the typed text: the core reads them with its own rule.
    EXPECT_EQ(o.snInitial, "0x10");
    EXPECT_TRUE(o.onlineSn && o.SerialNumbers());
    // Unlike the serial-number fields, the limit is converted while parsing, and hexadecimal is
    // accepted: 0x20 is 32.
    EXPECT_EQ(o.limit, 32);
    EXPECT_EQ(o.chipIn, 700);
    EXPECT_TRUE(o.chinese && o.json && o.autoDetect);
    EXPECT_EQ(o.logFile, "run.log");
}

// The read takes an image only to learn its size, while -o names the file to write. The address of
// write-address stays as typed, dollar sign included.
TEST(CliOptions, ReadAndAddressWriteTakeTheirDialogAnswers) {
    const Options r = Parse({"read", "--chip", "W25x05xx", "-o", "out.bin", "--size", "data", "img.bin"});
    EXPECT_EQ(r.readSize, ReadSize::Data);
    EXPECT_EQ(r.output, "out.bin");
    EXPECT_EQ(r.image, "img.bin");
    const Options w = Parse({"write-address", "--chip", "AT24C01", "--address", "$1F", "--data", ""});
    EXPECT_EQ(w.address, "$1F");
    // Empty text is a valid answer, so a flag of its own has to tell it from a missing --data,
    // which is refused further down.
    EXPECT_TRUE(w.dataGiven);
    EXPECT_TRUE(w.data.empty());
}

TEST(CliOptions, HelpNeedsNothingElse) {
    EXPECT_TRUE(Parse({"--help"}).help);
    // The same read without --help would be refused for its missing -o, so help has to be
    // recognised before the command's needs are checked. The command is still kept, because it
    // selects the help text.
    const Options o = Parse({"read", "--help"});
    EXPECT_TRUE(o.help);
    EXPECT_NE(HelpText(o.command).find("-o, --output FILE"), std::string::npos);
    EXPECT_NE(HelpText(Command::None).find("write-address"), std::string::npos);
    // --version too stands alone, before or after a command, and takes no value.
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_TRUE(Parse({"read", "--version"}).version);
    EXPECT_NE(HelpText(Command::None).find("--version"), std::string::npos);
    EXPECT_THROW(Parse({"--version=2"}), UsageError);
}

struct Refusal {
    std::vector<std::string> args;
    std::string message; // a part of what() the operator reads
};

// Each case has to fail with UsageError and carry the given part of the message. The range cases
// sit just outside a bound, such as 1000001 for a limit of 1000000 and 299 for a minimum of 300.
// In the --power-on case, -5 is taken as the option's value and not as another option.
TEST(CliOptions, RefusesWhatWouldFailLater) {
    const std::vector<Refusal> cases = {
        {{}, "no command given"},
        {{"burn"}, "unknown command \"burn\""},
        {{"auto", "--chip", "X"}, "auto needs an IMAGE file"},
        {{"auto", "a.bin"}, "auto needs --chip NAME or --project FILE"},
        {{"auto", "--project", "j.bnp", "--chip", "X"},
         "auto: the project holds the chip; give --project or --chip, not both"},
        {{"auto", "--project", "j.bnp", "a.bin"},
         "auto: the project holds the image; \"a.bin\" is one too many"},
        {{"project", "save", "j.bnp", "a.bin"}, "project save needs --chip NAME"},
        {{"project", "j.bnp"}, "project: say \"project save FILE --chip NAME IMAGE\""},
        {{"erase", "--chip", "X", "a.bin"}, "unexpected argument \"a.bin\""},
        {{"erase", "--chip", "X", "--frobnicate"}, "unknown option --frobnicate"},
        {{"erase", "--chip"}, "--chip needs a value"},
        {{"erase", "--chip", "X", "--json=yes"}, "--json takes no value"},
        {{"erase", "--chip", "X", "-o", "f"}, "erase does not take -o"},
        {{"chips", "--port", "/dev/x"}, "chips does not take --port"},
        {{"erase", "--chip", "X", "--channels", "3"}, "--channels: \"3\" is not one of 1, 2, all"},
        {{"erase", "--chip", "X", "--voltage", "12"}, "--voltage: \"12\" is not one of 3.3, 5.0, 1.8"},
        {{"read", "--chip", "X"}, "read needs -o FILE"},
        {{"read", "--chip", "X", "-o", "f", "--size", "data"}, "needs the IMAGE"},
        {{"write-address", "--chip", "X", "--address", "1"}, "needs --address A and --data TEXT"},
        {{"watch", "--chip", "X", "a.bin"}, "watch needs --auto-detect"},
        {{"erase", "--chip", "X", "--limit", "1000001"}, "--limit: 1000001 is out of range (0 to 1000000)"},
        {{"erase", "--chip", "X", "--chip-in", "299"}, "--chip-in: 299 is out of range (300 to 1500)"},
        {{"erase", "--chip", "X", "--power-on", "-5"}, "--power-on: -5 is out of range (10 to 2000)"},
        {{"firmware"}, "firmware needs an IMAGE file"},
        {{"firmware", "a.img", "--firmware", "b.img"}, "firmware does not take --firmware"},
        {{"chips", "--firmware", "b.img"}, "chips does not take --firmware"},
        {{"erase", "--chip", "X", "--firmware="}, "--firmware needs an image file"},
    };
    for (const Refusal& c : cases) {
        // Stays empty when nothing is thrown. No expected part is empty, so a command line wrongly
        // accepted fails the check below as well.
        std::string what;
        try {
            ParseOptions(c.args);
        } catch (const UsageError& e) {
            what = e.what();
        }
        EXPECT_NE(what.find(c.message), std::string::npos) << "got \"" << what << "\" for " << c.message;
    }
}

// The word summary switches from a list to sums and may stand between the filters. It is accepted
// once, and only for records; --json and --csv exclude each other.
TEST(CliOptions, RecordsListsOrSumsWithTheSameFilters) {
    const Options list = Parse({"records", "--job", "lot 7", "--result", "ng", "--csv"});
    EXPECT_FALSE(list.summary);
    const Options sum =
        Parse({"records", "--job", "lot 7", "summary", "--since", "2024-05-06T00:00Z", "--json"});
    EXPECT_TRUE(sum.summary);
    EXPECT_EQ(sum.job, "lot 7");
    // Milliseconds since 1970 in UTC: 19849 days of 86400000 ms each.
    EXPECT_EQ(sum.since, 1714953600000);
    EXPECT_TRUE(sum.json);
    EXPECT_THROW(Parse({"records", "sum"}), UsageError);
    EXPECT_THROW(Parse({"records", "summary", "summary"}), UsageError);
    EXPECT_THROW(Parse({"records", "summary", "--json", "--csv"}), UsageError);
    EXPECT_THROW(Parse({"erase", "--chip", "W25x05xx", "summary"}), UsageError);
    // A serial number in either form; a negative one would name another chip's number.
    EXPECT_EQ(Parse({"records", "--serial", "4660"}).serial, 4660u);
    // The largest 32-bit value must come through unsigned, not turn into -1 or be refused as too
    // large.
    EXPECT_EQ(Parse({"records", "--serial", "0xFFFFFFFF"}).serial, 0xFFFFFFFFu);
    EXPECT_THROW(Parse({"records", "--serial", "-5"}), UsageError);
    // A minus sign behind the prefix must not slip past the check for negative numbers.
    EXPECT_THROW(Parse({"records", "--serial", "0x-5"}), UsageError);
}

// Without --listen the server binds to the loopback address, which other machines cannot reach,
// and has no token. Any other address has to be given together with its port.
TEST(CliOptions, ServeListensOnThisComputerUnlessToldWhere) {
    const Options plain = Parse({"serve"});
    EXPECT_EQ(plain.command, Command::Serve);
    EXPECT_EQ(plain.listenAddress, "127.0.0.1");
    EXPECT_EQ(plain.listenPort, 8750);
    EXPECT_FALSE(plain.token);

    // An IPv6 address contains colons itself, so it needs brackets to set off the port; they are
    // removed from the stored address. The port follows the integer rule, so 0x1F90 is 8080, and 0
    // is accepted.
    const struct {
        std::string listen, address;
        int port;
    } good[] = {
        {"0.0.0.0:8080", "0.0.0.0", 8080},
        {"[::]:80", "::", 80},
        {"[::1]:0x1F90", "::1", 8080},
        {"192.168.1.5:0", "192.168.1.5", 0},
    };
    for (const auto& c : good) {
        const Options o = Parse({"serve", "--listen", c.listen});
        EXPECT_EQ(o.listenAddress, c.address) << c.listen;
        EXPECT_EQ(o.listenPort, c.port) << c.listen;
    }
    const Options line = Parse({"serve", "--records", "postgresql://u@db/r", "--token-file", "/etc/t"});
    EXPECT_EQ(line.records, "postgresql://u@db/r");
    EXPECT_EQ(line.tokenFile, "/etc/t");
    EXPECT_EQ(Parse({"serve", "--token=s3cret"}).token, "s3cret");

    // The address forms fail for a missing colon, port or address, a port outside 0 to 65535, or
    // IPv6 brackets that are absent or not closed. The rest are an empty token, two sources for
    // the token, an argument serve does not take, and serve's own options given to other commands.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"serve", "--listen", "8750"},
             {"serve", "--listen", "0.0.0.0:"},
             {"serve", "--listen", ":8750"},
             {"serve", "--listen", "0.0.0.0:65536"},
             {"serve", "--listen", "0.0.0.0:-1"},
             {"serve", "--listen", "::1:8750"},
             {"serve", "--listen", "[::1:8750"},
             {"serve", "--token", ""},
             {"serve", "--token", "a", "--token-file", "f"},
             {"serve", "--station", "S1"},
             {"serve", "extra"},
             {"auto", "--chip", "W25x05xx", "i.bin", "--listen", "0.0.0.0:1"},
             {"records", "--token", "t"},
         }) {
        // Any exception type passes here, since a bad port number and a bad option need not raise
        // the same one. On failure only the last argument is printed.
        EXPECT_ANY_THROW(Parse(bad)) << bad.back();
    }
    EXPECT_NE(HelpText(Command::Serve).find("--listen ADDRESS:PORT"), std::string::npos);
    EXPECT_EQ(HelpText(Command::Serve).find("no programmer found"), std::string::npos);
}

// FirmwareImage gives one answer for both ways of naming the file: the IMAGE of the firmware
// command, or --firmware on another command. With neither it is empty, even when the command has a
// data image.
TEST(CliOptions, TheFirmwareImageOfACommand) {
    struct Case {
        std::vector<std::string> args;
        std::string image;
    };
    const std::vector<Case> cases = {
        {{"firmware", "up.img"}, "up.img"},
        {{"list", "--firmware", "up.img"}, "up.img"},
        {{"watch", "--chip", "X", "a.bin", "--auto-detect", "--firmware=up.img"}, "up.img"},
        {{"auto", "--chip", "X", "a.bin"}, ""},
    };
    for (const Case& c : cases) {
        const Options o = ParseOptions(c.args);
        EXPECT_EQ(o.FirmwareImage(), c.image) << c.args[0];
    }
    // The data file of an operation is never taken for a firmware image.
    EXPECT_EQ(ParseOptions({"auto", "--chip", "X", "a.bin", "--firmware", "up.img"}).image, "a.bin");
}

// Malformed or oversized numbers raise ConversionError with the integer rule's own wording, not
// UsageError. This holds for --sn-initial too: its text is stored as typed, yet 0xG is already
// refused while parsing.
TEST(CliOptions, NumbersFollowTheProgramsIntegerRule) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"erase", "--chip", "X", "--limit", "12a"},
             {"erase", "--chip", "X", "--sn-initial", "0xG"},
             {"erase", "--chip", "X", "--sn-address", "99999999999"},
             {"write-address", "--chip", "X", "--address", "one", "--data", "A"},
         }) {
        // The bad text is the last argument, except for write-address, where --data and its value
        // follow it: of 7 arguments, index 7 - 3 = 4 is "one".
        const std::string& bad = args[args.size() - (args[0] == "write-address" ? 3 : 1)];
        try {
            ParseOptions(args);
            ADD_FAILURE() << bad << " was taken";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + bad + "' is not a valid integer value");
        }
    }
}

} // namespace
} // namespace tqv::cli
