/*
 * Runs argument lists through ParseCommandLine and fault texts through ParseFault, then checks the
 * options they fill in. Both report by string: empty means success, anything else is the message
 * for the user. A value may follow its option as the next argument or after an equals sign, and a
 * leading 1: or 2: limits it to one programmer, stored at index 0 or 1.
 */
#include "sim/sim_cli.h"

#include <gtest/gtest.h>

#include <vector>

namespace tqv::sim {
namespace {

// The list is taken by value so that a program name can be put in front, in the place argv[0] has;
// the options start behind it.
std::string Parse(std::vector<const char*> args, CliOptions& o) {
    args.insert(args.begin(), "tolvanqv-sim");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), o);
}

TEST(SimCommandLine, OptionsAndPerProgrammerFaults) {
    CliOptions o;
    // Settings for programmer 2 are accepted even though only one is asked for. The version 4.2 is
    // stored as V4.2, and what follows the bare -- is left to the program, including --x.
    ASSERT_EQ(
        Parse({"--programmers", "1", "--fast", "--fw-version", "2:4.2", "--loader=1", "--fault",
               "2:silence-after=3", "--fault=error=verify:0x34", "--fault", "1:noise", "--", "prog", "--x"},
              o),
        "");
    EXPECT_EQ(o.programmers, 1);
    EXPECT_FALSE(o.paced);
    EXPECT_EQ(o.device[0].version, "V3.10");
    EXPECT_EQ(o.device[1].version, "V4.2");
    EXPECT_TRUE(o.device[0].loader);
    EXPECT_FALSE(o.device[1].loader);
    EXPECT_FALSE(o.device[0].faults.silenceAfter.has_value());
    EXPECT_EQ(o.device[1].faults.silenceAfter, 3u);
    // The verify fault has no programmer prefix, so it reaches both, and it adds to the
    // silence-after already set on the second instead of replacing it.
    for (const auto& d : o.device) {
        EXPECT_EQ(d.faults.errorOp, Operation::Verify);
        EXPECT_EQ(d.faults.errorCode, 0x34);
    }
    EXPECT_TRUE(o.device[0].faults.noise);
    EXPECT_FALSE(o.device[1].faults.noise);
    EXPECT_EQ(o.program, (std::vector<std::string>{"prog", "--x"}));
}

TEST(SimCommandLine, ChipIdAndEmptySocketPerProgrammer) {
    CliOptions o;
    ASSERT_EQ(Parse({"--chip-id", "2:0xEF,64", "--empty-socket=1"}, o), "");
    EXPECT_FALSE(o.device[0].chipId.has_value());
    // Hexadecimal and decimal mix freely: 64 is 0x40.
    EXPECT_EQ(o.device[1].chipId, (std::array<uint8_t, 2>{0xEF, 0x40}));
    EXPECT_TRUE(o.device[0].emptySocket);
    EXPECT_FALSE(o.device[1].emptySocket);
    for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
             {"--chip-id", "0xEF"}, {"--chip-id", "0x100,1"}, {"--chip-id", "1,"}, {"--empty-socket=3"}}) {
        CliOptions b;
        EXPECT_NE(Parse(bad, b), "") << bad.back();
    }
}

TEST(SimCommandLine, EveryFaultParses) {
    // One Faults takes all the texts in turn, so error=write:0x2D replaces error=firmware, which
    // is checked only for being accepted.
    Faults f;
    for (const char* text : {"silence-after=0", "bad-crc=2", "bad-sum=1", "error=firmware",
                             "error=write:0x2D", "not-blank", "noise", "hangup-at=4"})
        EXPECT_EQ(ParseFault(text, f), "") << text;
    EXPECT_EQ(f.silenceAfter, 0u);
    EXPECT_EQ(f.badCrcAt, 2u);
    EXPECT_EQ(f.badSumAt, 1u);
    EXPECT_EQ(f.errorOp, Operation::WriteAddress);
    EXPECT_EQ(f.errorCode, 0x2D);
    EXPECT_TRUE(f.notBlank && f.noise);
    EXPECT_EQ(f.hangupAt, 4u);
}

TEST(SimCommandLine, BadInputIsNamed) {
    struct Case {
        std::vector<const char*> args;
        // Only a fragment of the message is compared, so the wording around it can change.
        const char* mentions;
    } cases[] = {
        {{"--programmers", "3"}, "1 or 2"},
        {{"--programmers"}, "needs a value"},
        {{"--fault", "bad-crc=0"}, "bad-crc"},
        {{"--fault", "silence-after=-1"}, "silence-after"},
        {{"--fault", "error=verify:6"}, "other than 6"},
        {{"--fault", "error=verify:0x100"}, "status code"},
        {{"--fault", "noise=1"}, "takes no value"},
        {{"--fault", "jam"}, "unknown fault 'jam'"},
        {{"--fw-version", ""}, "version text"},
        {{"--loader=3"}, "--loader"},
        {{"--fast=yes"}, "takes no value"},
        {{"--"}, "followed by the program"},
        {{"stray"}, "unknown option 'stray'"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        const std::string error = Parse(c.args, o);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.args[0] << ": " << error;
    }
}

TEST(SimCommandLine, HelpNamesEveryOptionAndFault) {
    const std::string help = HelpText();
    // The list is kept by hand: a new option or fault is covered once its word is added.
    for (const char* word :
         {"--programmers", "--fw-version", "make-firmware", "--loader", "--paced", "--fast", "--fault",
          "--verbose", "--version", "silence-after=", "bad-crc=", "bad-sum=", "error=", "not-blank", "noise",
          "hangup-at=", "--chip-id", "--empty-socket"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
} // namespace tqv::sim
