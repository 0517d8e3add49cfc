/*
 * Drives a simulated chip programmer through its byte interface and checks what it answers.
 * Requests are built as bytes and handed to a SimProgrammer through Talk, or through Feed and
 * TakeOutput where the raw bytes or the moment they leave matter; the Heard result then holds the
 * answers and, apart from them, the progress packets. A programmer keeps its chip contents, its
 * settings and an open stream between calls, so the order of requests within a test matters, and
 * cases that must not influence one another get a fresh programmer. Later groups switch on faults
 * through the options, put the programmer behind an in-process serial port, and check the chip
 * memory on its own.
 */
#include "core/errors.h"
#include "sim/chip_memory.h"
#include "sim/firmware_maker.h"
#include "sim/sim_cli.h"
#include "sim/sim_port.h"
#include "sim/sim_programmer.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <random>

namespace tqv::sim::test {
namespace {

// The sequence of std::mt19937 is fixed by the standard, so a seed gives the same bytes on every
// run and a failure can be repeated. Each byte is the low eight bits of one draw.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// The chip's sums as the program computes them over its buffer.
Chip WithSums(Chip c, const Bytes& image) {
    // Both sums take the index of the last byte, not a length, hence size() - 1: for 12 KiB the
    // range is 0 to 12287. The image must not be empty, because 0 - 1 would wrap to 0xFFFFFFFF.
    c.acc32 = AccSum32(image.data(), 0, static_cast<uint32_t>(image.size() - 1));
    c.crc16 = PacketCrc(image.data(), 0, static_cast<uint32_t>(image.size() - 1));
    return c;
}

// Returns the whole identification text when the single answer begins with expectedStart.
// MatchIdentText takes that start in text and leaves the full text there on success, so
// "TolvanQV-Zeza" may come back as "TolvanQV-Zeza V2.07". Failures come back as text in angle
// brackets, so the caller's EXPECT_EQ prints the reason.
std::string IdentOf(const Heard& h, const std::string& expectedStart) {
    if (h.answers.size() != 1) return "<" + std::to_string(h.answers.size()) + " answers>";
    std::string text = expectedStart;
    if (MatchIdentText(h.answers[0].data(), h.answers[0].size(), text, 24) != 0) return "<no match>";
    return text;
}

TEST(SimIdentification, LongTextWithVersionOrLoaderShortText) {
    SimProgrammer working({.version = "V2.07"});
    EXPECT_EQ(IdentOf(Talk(working, Query()), "TolvanQV-Zeza"), "TolvanQV-Zeza V2.07");

    SimProgrammer loader({.loader = true});
    const Heard h = Talk(loader, Query());
    std::string text = "TolvanQV-Zeza";
    ASSERT_EQ(h.answers.size(), 1u);
    // The loader says "TolvanQV Loader", which does not begin with the long name, so this match
    // has to fail. The same answer is then matched with the shorter start, which both kinds of
    // text share.
    EXPECT_NE(MatchIdentText(h.answers[0].data(), h.answers[0].size(), text, 24), 0);
    EXPECT_EQ(IdentOf(h, "TolvanQV"), "TolvanQV Loader");
}

// A late programmer holds what it says until its delay has passed on its clock, and then
// says it in order; the delay is given per programmer on the command line.
TEST(SimAnswerDelay, AnswersLeaveOnlyAfterTheDelay) {
    SimOptions late;
    late.answerDelayMs = 30;
    SimProgrammer sim(late);
    const Bytes query = Query();
    sim.Feed(query.data(), query.size());
    EXPECT_EQ(sim.PendingOutput(), 0u);
    EXPECT_TRUE(sim.TakeOutput().empty());
    // The answer is already made but held back: nothing counts as pending output, and the wait can
    // be asked for. Time passes for the programmer through Elapse, so the test does not sleep.
    EXPECT_EQ(sim.MsUntilRelease(), 30u);
    sim.Elapse(29);
    EXPECT_TRUE(sim.TakeOutput().empty());
    EXPECT_EQ(sim.MsUntilRelease(), 1u);
    // The clock stands at 29 ms here, so this answer falls due at 59 while the first stays due at
    // 30. Releasing the first must not bring the second forward.
    sim.Feed(query.data(), query.size()); // a second answer, due 29 ms after the first
    sim.Elapse(1);
    const Heard first = Listen(sim.TakeOutput());
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(IdentOf(first, "TolvanQV-Zeza"), "TolvanQV-Zeza V3.10");
    EXPECT_EQ(sim.MsUntilRelease(), 29u);
    sim.Elapse(29);
    EXPECT_EQ(Listen(sim.TakeOutput()).answers.size(), 1u);
    // With nothing held back there is no release time at all, which is kept apart from a wait of 0
    // ms.
    EXPECT_EQ(sim.MsUntilRelease(), std::nullopt);

    // The option reads programmer:delay and counts programmers from 1, so "2:25" sets device[1] to
    // 25 ms and leaves device[0] at 0.
    const char* argv[] = {"tolvanqv-sim", "--answer-delay", "2:25"};
    CliOptions o;
    EXPECT_EQ(ParseCommandLine(3, argv, o), "");
    EXPECT_EQ(o.device[0].answerDelayMs, 0u);
    EXPECT_EQ(o.device[1].answerDelayMs, 25u);
    // ParseCommandLine reports an error as a non-empty message. The bad values are text, nothing,
    // a negative delay, a delay that is too long and a programmer number that does not exist; each
    // is parsed into new options so that no earlier result carries over.
    for (const char* bad : {"abc", "", "-1", "10001", "3:5"}) {
        const char* args[] = {"tolvanqv-sim", "--answer-delay", bad};
        CliOptions b;
        EXPECT_NE(ParseCommandLine(3, args, b), "") << bad;
    }
}

TEST(SimIdentification, FirmwareUpgradeBringsTheNewVersion) {
    SimProgrammer sim({.loader = true});
    const Bytes firmware = SimFirmware("V4.00", 0x3000); // four blocks, announced as five
    // The identification request goes first, so answer 0 belongs to it and the block
    // acknowledgements are answers 1 to 4.
    Bytes traffic = Query();
    for (uint32_t b = 0; b < 4; ++b)
        traffic = Concat(traffic, FirmwareBlockRequest(firmware, b, 5));
    const Heard acks = Talk(sim, traffic);
    ASSERT_EQ(acks.answers.size(), 5u); // the identification and four blocks
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(Status(acks.answers[i]), StatusAck);
    EXPECT_EQ(IdentOf(Talk(sim, Query()), "TolvanQV"), "TolvanQV Loader")
        << "still the loader before the end request";
    // The end request is not answered, yet it is the step that makes the new firmware take over:
    // the query before it still hears the loader, the query after it hears V4.00. Moving it ahead
    // of the check above would break that check.
    EXPECT_TRUE(Talk(sim, EndRequest(0x8A)).answers.empty());
    EXPECT_EQ(IdentOf(Talk(sim, Query()), "TolvanQV-Zeza"), "TolvanQV-Zeza V4.00");
    EXPECT_EQ(sim.Refusals(), 0u);
}

TEST(SimProgrammer, AnswersEveryRequestOnceAndInOrder) {
    SimProgrammer sim;
    const Chip c;
    const Bytes data = RandomBytes(4096, 3);
    // One request with the command byte its answer must begin with. The steps run in this order on
    // one programmer, so the blank check and the erase come before the block is programmed, and
    // the read comes after it.
    struct Step {
        Bytes request;
        uint8_t command; // 0: no answer expected
    } steps[] = {
        {Query(), 0xA3},
        {ConfigRequest(c), 0x53},
        {ChipOp(c, 0x35), 0x93},
        {ChipOp(c, 0x03), 0x93},
        {ProgramBlock(c, 0, data), 0x95},
        {EndRequest(0x86), 0},
        {ReadBlock(c, 0), 0x9B},
        {ChipOp(c, 0x60), 0x93},
        {EndRequest(0x8A), 0},
        {Frame(Packet(0x55, 4, 0, c, data)), 0x55},
        {Frame(Packet(0x42, 0, 0, c, {})), 0x42},
    };
    Bytes all;
    std::vector<uint8_t> expected;
    for (const Step& s : steps) {
        all = Concat(all, s.request);
        // Requests without an answer add nothing here, so an unexpected reply to an end request
        // shows up as a wrong count: eleven steps, two of them end requests, make nine answers.
        if (s.command) expected.push_back(s.command);
    }
    // Everything in one write, the way a busy host's bytes may arrive.
    const Heard h = Talk(sim, all);
    ASSERT_EQ(h.answers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(h.answers[i][0], expected[i]) << i;
    // Answer 0 is the identification and is left out; its text is checked by other tests. The
    // remaining answers must carry a valid check value.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_NE(Status(h.answers[i]), CrcError) << i;
    EXPECT_EQ(Status(h.answers.back()), 0x25) << "an unknown command";
    EXPECT_EQ(h.leftover, 0u);
}

// Writes a 12 KiB image in three blocks, lets the programmer verify it against the sums in the
// settings, then reads it back. The verify cases come before the reading and leave the chip
// unchanged, so the final comparison still sees the programmed data.
TEST(SimProgrammer, ProgramVerifyAndReadBack) {
    SimProgrammer sim;
    const Bytes image = RandomBytes(12 * 1024, 11);
    const Chip c = WithSums(Chip{}, image);
    // Block positions are given in KiB, so kib runs 0, 4, 8 and the matching image offsets are 0,
    // 4096 and 8192. With the configuration in front, four answers are due.
    Bytes traffic = ConfigRequest(c);
    for (uint16_t kib = 0; kib < 12; kib += 4)
        traffic = Concat(
            traffic,
            ProgramBlock(c, kib, Bytes(image.begin() + kib * 1024, image.begin() + kib * 1024 + 4096)));
    Heard h = Talk(sim, traffic);
    ASSERT_EQ(h.answers.size(), 4u);
    for (const Bytes& a : h.answers)
        EXPECT_EQ(Status(a), StatusAck);

    // The expected sums travel in the settings of the verify request. Each failing case copies the
    // good settings and spoils one sum while the other still holds, so the status shows which
    // comparison failed: 0x34 for the byte sum, 0x31 for the check value.
    struct Case {
        const char* what;
        Chip chip;
        uint8_t status;
    } cases[] = {
        {"sums match", c, StatusAck},
        {"byte sum differs",
         [&] {
             Chip x = c;
             x.acc32 += 1;
             return x;
         }(),
         0x34},
        {"check value differs",
         [&] {
             Chip x = c;
             x.crc16 ^= 1;
             return x;
         }(),
         0x31},
    };
    for (const Case& k : cases) {
        h = Talk(sim, ChipOp(k.chip, 0x33));
        ASSERT_EQ(h.answers.size(), 1u) << k.what;
        EXPECT_EQ(Status(h.answers[0]), k.status) << k.what;
        // ASSERT rather than EXPECT, because back() on an empty vector is undefined.
        ASSERT_FALSE(h.infos.empty());
        EXPECT_EQ(h.infos.back()[1], 0xF0) << k.what;
        EXPECT_EQ(h.infos.back()[2], k.status) << k.what << ": the completion carries the result";
    }

    Bytes back;
    for (uint16_t kib = 0; kib < 12; kib += 4) {
        h = Talk(sim, ReadBlock(c, kib));
        ASSERT_EQ(h.answers.size(), 1u);
        // A read answer has 8 bytes in front of the data and a 2-byte check value behind them, so
        // a 4096-byte block makes 4106 bytes. The same 8 and 2 are cut off below before the data
        // are joined.
        ASSERT_EQ(h.answers[0].size(), 4096u + 10);
        EXPECT_EQ(Status(h.answers[0]), 0);
        back.insert(back.end(), h.answers[0].begin() + 8, h.answers[0].end() - 2);
    }
    EXPECT_EQ(back, image);
}

TEST(SimProgrammer, FlashProgrammingOnlyClearsBitsAndEraseRestores) {
    SimProgrammer sim;
    const Chip c;
    // Two programmings without an erase between them leave the AND of both values: 0xF0 & 0x3C is
    // 0x30. A memory that simply overwrote would hold 0x3C.
    Talk(sim, ProgramBlock(c, 0, Bytes(4096, 0xF0)));
    Talk(sim, ProgramBlock(c, 0, Bytes(4096, 0x3C)));
    EXPECT_EQ(sim.Chip().Get(100), 0x30);
    // The order is the point: the first blank check sees the programmed bytes, the erase removes
    // them, and the same check then finds the chip blank.
    struct Step {
        Bytes request;
        uint8_t status;
    } steps[] = {
        {ChipOp(c, 0x35), StatusNotBlank},
        {ChipOp(c, 0x03), StatusAck},
        {ChipOp(c, 0x35), 0},
    };
    for (const Step& s : steps) {
        const Heard h = Talk(sim, s.request);
        ASSERT_EQ(h.answers.size(), 1u);
        EXPECT_EQ(Status(h.answers[0]), s.status);
    }
    // An EEPROM is written, not programmed bit by bit.
    SimProgrammer eeprom;
    // A chip of 256 bytes is less than one KiB, so sizeKiB is 0 and the capacity has to come from
    // chipSize. The block sent is still 4096 bytes long, of which bytes 0 to 255 are stored.
    const Chip e{.family = 0xA0, .variant = 3, .chipSize = 256, .sizeKiB = 0};
    // Zeros go first because they tell the two ways of writing apart: if bits could only be
    // cleared, 0xA5 over 0x00 would stay 0x00.
    Talk(eeprom, ProgramBlock(e, 0, Bytes(4096, 0x00)));
    Talk(eeprom, ProgramBlock(e, 0, Bytes(4096, 0xA5)));
    EXPECT_EQ(eeprom.Chip().Get(255), 0xA5);
    EXPECT_EQ(eeprom.Chip().Get(256), 0xFF) << "past the chip's end nothing is stored";
}

// One byte off its erased value anywhere in the chip makes it not blank: the first, the
// last of every 64 KiB page the memory keeps, the last of a chip whose last page is
// partial.
TEST(SimProgrammer, BlankCheckSeesASingleDirtyByteAnywhere) {
    constexpr uint64_t page = ChipMemory::PageBytes;
    // Four whole pages and 1024 bytes more: 4 * 65536 + 1024 = 263168 bytes, which is 257 KiB.
    // Page 4 is the partial one, and the last address is 263167.
    const Chip c{.chipSize = 4 * page + 1024, .sizeKiB = 257};
    const uint64_t last = c.chipSize - 1;
    struct Case {
        std::string where;
        uint64_t address;
        uint8_t value;
        uint8_t status;
    };
    std::vector<Case> cases = {
        {"first byte", 0, 0x00, StatusNotBlank},
        {"one bit of the first byte", 0, 0xFE, StatusNotBlank},
        {"first byte of page 1", page, 0x7F, StatusNotBlank},
        {"last byte of the chip, in its partial page", last, 0x00, StatusNotBlank},
        {"erased value over an erased page", 2 * page + 5, 0xFF, StatusOk},
        {"past the chip's end, where nothing is stored", last + 1, 0x00, StatusOk},
    };
    // Gives the addresses 65535, 131071, 196607 and 262143, the last byte of each whole page,
    // where a scan that stops one byte early would miss the dirty byte.
    for (uint64_t k = 0; k < 4; ++k)
        cases.push_back({"last byte of page " + std::to_string(k), (k + 1) * page - 1, 0xEF, StatusNotBlank});
    for (const Case& t : cases) {
        SimProgrammer sim;
        // This check also prepares the write below: its settings give the chip its size, which the
        // Capacity test confirms. The case for the address one past the end depends on that size
        // being set first.
        const Heard fresh = Talk(sim, ChipOp(c, 0x35));
        ASSERT_EQ(fresh.answers.size(), 1u);
        ASSERT_EQ(Status(fresh.answers[0]), StatusOk) << "a new chip is blank";
        ASSERT_EQ(sim.Chip().Capacity(), c.chipSize);
        sim.Chip().Write(t.address, &t.value, 1, false);
        const Heard h = Talk(sim, ChipOp(c, 0x35));
        ASSERT_EQ(h.answers.size(), 1u) << t.where;
        // The statuses are turned into int so that a failure prints them as numbers; gtest shows a
        // uint8_t as a character too.
        EXPECT_EQ(int{Status(h.answers[0])}, int{t.status}) << t.where;
    }
    // A page that was written and then holds only erased bytes again is blank.
    SimProgrammer sim;
    Talk(sim, ChipOp(c, 0x35));
    const uint8_t zero = 0x00, erased = 0xFF;
    // With false as the last argument the bytes are stored as given, even over cleared bits;
    // otherwise 0xFF over 0x00 would leave 0x00 and the chip would not be blank. The address is
    // 196607, the last byte of page 2.
    sim.Chip().Write(3 * page - 1, &zero, 1, false);
    sim.Chip().Write(3 * page - 1, &erased, 1, false);
    const Heard h = Talk(sim, ChipOp(c, 0x35));
    ASSERT_EQ(h.answers.size(), 1u);
    EXPECT_EQ(Status(h.answers[0]), StatusOk);
}

TEST(SimProgrammer, StreamedDownloadAnswersEachBlockWithItsSum) {
    SimProgrammer sim;
    const Chip c{.chipSize = 128 * 1024, .sizeKiB = 128};
    Bytes image = RandomBytes(128 * 1024, 5);
    // Data that start like the request's 0xFF trailer are still data.
    std::fill(image.begin(), image.begin() + 9, 0xFF);
    // Two answers are due, one for the configuration and one for the start of the stream. From the
    // second on, the link carries raw data without frames.
    Heard h = Talk(sim, Concat(ConfigRequest(c), StreamStartShort(0x59, c)));
    ASSERT_EQ(h.answers.size(), 2u);
    EXPECT_EQ(Status(h.answers[1]), StatusAck);
    for (int block = 0; block < 2; ++block) {
        // A block arrives in the two halves the program writes.
        sim.Feed(image.data() + block * 65536, 32768);
        // Half a block must stay unanswered; the sum is due when all 65536 bytes are there.
        EXPECT_EQ(sim.PendingOutput(), 0u);
        h = Talk(sim, Bytes(image.begin() + block * 65536 + 32768, image.begin() + (block + 1) * 65536));
        ASSERT_EQ(h.answers.size(), 1u);
        EXPECT_EQ(Status(h.answers[0]), 0) << "a sum is data, not a status";
        // The answer holds the block's own 32-bit sum at offset 8, not a running total: for block
        // 1 it covers bytes 65536 to 131071.
        EXPECT_EQ(Get32(h.answers[0], 8), AccSum32(image.data(), block * 65536, block * 65536 + 65535));
    }
    // Two blocks of 64 KiB make up the 128 KiB of the chip, so the stream ends by itself, without
    // a request to close it.
    EXPECT_FALSE(sim.Streaming());
    // The data land in a memory of their own. The blank check at the end of the test succeeds,
    // which it could not if the download had reached the chip. Index 9 is the first byte after the
    // 0xFF run, and 70000 lies in the second block.
    EXPECT_EQ(sim.Downloaded().Get(0), 0xFF);
    EXPECT_EQ(sim.Downloaded().Get(9), image[9]);
    EXPECT_EQ(sim.Downloaded().Get(70000), image[70000]);
    EXPECT_TRUE(Talk(sim, EndRequest(0x8A)).answers.empty());
    EXPECT_EQ(OnlyStatus(Talk(sim, ChipOp(c, 0x35))), 0) << "framed requests are taken again";
}

TEST(SimProgrammer, StreamedProgrammingThenStreamedReadGiveBackExactlyTheData) {
    SimProgrammer sim;
    // 1056 KiB: 33 chunks of 32 KiB, the chip is 1 MiB + 32 KiB.
    const Chip c{.family = 0x17, .variant = 5, .chipSize = 1056 * 1024, .sizeKiB = 1056};
    const Bytes image = RandomBytes(1056 * 1024, 9);
    Heard h = Talk(sim, StreamStart(0x96, c));
    ASSERT_EQ(h.answers.size(), 1u);
    EXPECT_EQ(Status(h.answers[0]), StatusAck);
    int progress = 0;
    // Each piece is one whole chunk: 1056 / 32 = 33. A chunk is confirmed by a progress packet of
    // phase 0x40 instead of an answer, so counting those packets shows that every chunk was taken.
    for (size_t at = 0; at < image.size(); at += 32768) {
        h = Talk(sim,
                 Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + 32768)));
        EXPECT_TRUE(h.answers.empty()) << "chunks are not answered";
        for (const Bytes& i : h.infos)
            progress += i[1] == 0x40;
    }
    EXPECT_EQ(progress, 33);
    EXPECT_FALSE(sim.Streaming());

    const Bytes read = StreamStart(0x9A, c);
    // Feed and TakeOutput are used in place of Talk because the raw data follow the frame
    // directly, and random data may contain 0xC0 and look like frames to a listener.
    sim.Feed(read.data(), read.size());
    const Bytes out = sim.TakeOutput();
    // The acknowledgement's frame, then the raw data and nothing after them.
    ASSERT_EQ(out.at(0), 0xC0);
    // The search starts at index 1 to step over the opening delimiter, and the final + 1 turns the
    // index of the closing one into a length that includes it. This relies on 0xC0 not occurring
    // inside a frame.
    const size_t ackEnd = static_cast<size_t>(std::find(out.begin() + 1, out.end(), 0xC0) - out.begin()) + 1;
    // If no closing delimiter is found, ackEnd is one more than out.size(); stopping here keeps
    // the iterators below within the buffer.
    ASSERT_LT(ackEnd, out.size());
    const Heard ack = Listen(Bytes(out.begin(), out.begin() + static_cast<long>(ackEnd)));
    ASSERT_EQ(ack.answers.size(), 1u);
    EXPECT_EQ(Status(ack.answers[0]), StatusAck);
    EXPECT_EQ(out.size() - ackEnd, image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin() + static_cast<long>(ackEnd)));
}

TEST(SimProgrammer, StreamedReadDataFollowTheAcknowledgementAtOnce) {
    SimProgrammer sim;
    const Chip c{.chipSize = 8 * 1024, .sizeKiB = 8};
    const Bytes read = StreamStart(0x9A, c);
    sim.Feed(read.data(), read.size());
    // No pause between them: a read large enough takes the acknowledgement and all data.
    Bytes out(65536);
    // The buffer has far more room than the 8 KiB of data and the short frame need, so a smaller
    // result would mean that the programmer split its output.
    const size_t got = sim.ReadOutput(out.data(), out.size());
    const size_t ackEnd = static_cast<size_t>(std::find(out.begin() + 1, out.end(), 0xC0) - out.begin()) + 1;
    EXPECT_EQ(Listen(Bytes(out.begin(), out.begin() + static_cast<long>(ackEnd))).answers.size(), 1u);
    EXPECT_EQ(got, ackEnd + 8u * 1024);
    EXPECT_EQ(sim.PendingOutput(), 0u);

    // In-process, the first 2048-byte read holds the acknowledgement and raw bytes.
    struct Reads : SerialListener {
        std::vector<size_t> sizes;
        Bytes first;
        void OnReceiveData(const uint8_t* data, size_t length) override {
            // The first read is copied because the data pointer is used here during the call
            // alone. The sizes of all reads are kept to show how the output was cut.
            if (sizes.empty()) first.assign(data, data + length);
            sizes.push_back(length);
        }
        void OnReceiveError() override {}
        void OnRequestHangup() override {}
    } reads;
    SimProgrammer sim2;
    SimSerialPort port(sim2);
    port.SetListener(&reads);
    port.Open("sim");
    port.Write(read.data(), read.size());
    port.Pump();
    // The output is ackEnd + 8192 bytes. As 8192 is exactly four reads of 2048, the remainder is
    // as long as the acknowledgement, although the acknowledgement itself was at the front of the
    // first read.
    EXPECT_EQ(reads.sizes, (std::vector<size_t>{2048, 2048, 2048, 2048, ackEnd}));
    ASSERT_GT(reads.first.size(), ackEnd);
    EXPECT_EQ(Bytes(reads.first.begin(), reads.first.begin() + static_cast<long>(ackEnd)),
              Bytes(out.begin(), out.begin() + static_cast<long>(ackEnd)));
    EXPECT_EQ(reads.first.at(ackEnd), 0xFF) << "an erased chip's first byte right behind the frame";
}

TEST(SimProgrammer, StreamedProgrammingShortFormTakesTheSizeFromTheLastSettings) {
    SimProgrammer sim;
    const Chip c{.chipSize = 100 * 1024, .sizeKiB = 100}; // 4 chunks, the last runs past the end
    // The erase is sent for its settings as well: they tell the programmer about the 100 KiB
    // before the short start request arrives.
    Talk(sim, ChipOp(c, 0x03));
    EXPECT_EQ(OnlyStatus(Talk(sim, StreamStartShort(0x96, c))), StatusAck);
    const Bytes chunk(32768, 0x12);
    // 100 KiB is 102400 bytes. Three chunks cover 98304 of them, so the fourth supplies the last
    // 4096 and its other 28672 bytes fall past the end. The stream must still be open before each
    // chunk and closed after the fourth.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sim.Streaming()) << i;
        sim.Feed(chunk.data(), chunk.size());
    }
    EXPECT_FALSE(sim.Streaming());
    EXPECT_EQ(sim.Chip().Get(100 * 1024 - 1), 0x12);
    EXPECT_EQ(sim.Chip().Get(100 * 1024), 0xFF);
}

// A chip programmed to zeros, then the settings or a configuration of the next job: one
// for another part puts a new chip in the socket, erased, however much the two parts have
// in common; the same part again, trimmed to other data, is the chip already there.
TEST(SimProgrammer, AnotherPartIsANewChipAndTheSamePartKeepsItsData) {
    const Chip small{.family = 0x07, .variant = 7, .chipSize = 8 * 1024, .sizeKiB = 8, .eraseTime = 1500};
    // Builds each variant from a copy of small with one change applied, so a case shows just what
    // differs from the part that was programmed first.
    auto with = [&](auto change) {
        Chip c = small;
        change(c);
        return c;
    };
    // The cases show what counts as another part. A different erase time, option byte or family
    // code does; a smaller size alone does not. A name counts when an earlier configuration gave
    // one to compare with: the last case has the same new size as the fourth, but it repeats the
    // first name and so keeps the data.
    struct Case {
        const char* what;
        bool configFirst; // the first job came with a configuration naming its part
        Bytes next;       // the first request of the next job
        bool newChip;
        uint8_t status; // its answer: a blank check tells the chip in the socket too
    } cases[] = {
        {"settings with another erase time", false,
         ChipOp(with([](Chip& c) { c.chipSize = 16 * 1024, c.sizeKiB = 16, c.eraseTime = 3000; }),
                OpBlankCheck),
         true, StatusOk},
        {"settings with another option byte", false,
         ChipOp(with([](Chip& c) { c.option = 0x10; }), OpBlankCheck), true, StatusOk},
        {"settings of another family code", false, ChipOp(with([](Chip& c) { c.variant = 6; }), OpBlankCheck),
         true, StatusOk},
        {"a configuration naming another part of the same bytes", true,
         ConfigRequest(with([](Chip& c) { c.chipSize = 16 * 1024, c.sizeKiB = 16, c.name = "KH25U1639F"; })),
         true, StatusAck},
        {"a configuration naming another part, after settings alone", false,
         ConfigRequest(with([](Chip& c) { c.name = "KH25U1639F"; })), false, StatusAck},
        {"settings of the same part trimmed to less data", true,
         ChipOp(with([](Chip& c) { c.chipSize = 4 * 1024, c.sizeKiB = 4; }), OpBlankCheck), false,
         StatusNotBlank},
        {"a configuration naming the same part again", true,
         ConfigRequest(with([](Chip& c) { c.chipSize = 16 * 1024, c.sizeKiB = 16, c.name = "KH25U0839F"; })),
         false, StatusAck},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimProgrammer sim;
        const Chip first = with([](Chip& c) { c.name = "KH25U0839F"; });
        if (k.configFirst) {
            ASSERT_EQ(OnlyStatus(Talk(sim, ConfigRequest(first))), StatusAck);
        }
        ASSERT_EQ(OnlyStatus(Talk(sim, ProgramBlock(first, 0, Bytes(4096, 0x00)))), StatusAck);
        // Address 4095 is the last byte programmed and still lies inside the chip when a case
        // trims it to 4 KiB, so the same address can be read in every case.
        ASSERT_EQ(sim.Chip().Get(4095), 0x00);
        EXPECT_EQ(OnlyStatus(Talk(sim, k.next)), k.status);
        // An erased byte shows that the chip was replaced; a zero shows that the programmed one is
        // still there. The memory is read directly because an acknowledged configuration does not
        // tell the two apart.
        EXPECT_EQ(sim.Chip().Get(4095), k.newChip ? 0xFF : 0x00);
        EXPECT_EQ(sim.Refusals(), 0u);
    }
}

TEST(SimProgrammer, LargeChipsAllocateOnlyWhatIsWritten) {
    SimProgrammer a;
    SimProgrammer b;
    // 128 MiB is 131072 KiB, more than the 0xFFFF in sizeKiB, so the capacity checked below cannot
    // have come from that field.
    const Chip big{.family = 0x1A, .variant = 1, .chipSize = 128u << 20, .sizeKiB = 0xFFFF, .option = 0x40};
    EXPECT_EQ(OnlyStatus(Talk(a, ConfigRequest(big, 0x0100))), StatusAck);
    // The second programmer hears the same configuration and is never programmed. It must still
    // have no pages at the end, which shows that two programmers do not share chip memory.
    Talk(b, ConfigRequest(big, 0x0100));
    EXPECT_EQ(a.Chip().Capacity(), 128u << 20);
    EXPECT_EQ(a.Chip().AllocatedPages(), 0u);
    // Position 0x8000 KiB is 32 MiB into the chip. The 4096 bytes fit in one 64 KiB page, so a
    // single page is allocated however far in it lies.
    Talk(a, ProgramBlock(big, 0x8000, Bytes(4096, 0)));
    EXPECT_EQ(a.Chip().AllocatedPages(), 1u);
    Talk(a, ProgramBlock(big, 0x9000, Bytes(4096, 0xFF)));
    EXPECT_EQ(a.Chip().AllocatedPages(), 1u) << "erased data cost nothing";
    EXPECT_EQ(b.Chip().AllocatedPages(), 0u);
    // The blank check has to find this one written page among all the pages that were never
    // allocated.
    EXPECT_EQ(OnlyStatus(Talk(a, ChipOp(big, 0x35))), StatusNotBlank);
}

TEST(SimProgrammer, PagedChipKeepsMainAndSpareBytesApart) {
    SimProgrammer sim;
    // 2162688 bytes are 2 MiB of main data and 64 KiB of spare bytes: 4096 records of 512 bytes,
    // each with 16 spare bytes.
    const Chip c{.family = 32, .variant = 1, .chipSize = 2162688, .sizeKiB = 2112};
    Bytes records;
    // A block carries eight records of 512 + 16 bytes, 4224 in all, for 4 KiB of main data. Every
    // record has its own fill value, and its spare bytes add 0x80, so a byte stored in the wrong
    // place can be recognised.
    for (int k = 0; k < 8; ++k) {
        records.insert(records.end(), 512, static_cast<uint8_t>(k));
        records.insert(records.end(), 16, static_cast<uint8_t>(0x80 + k));
    }
    EXPECT_EQ(OnlyStatus(Talk(sim, ProgramBlock(c, 4, records))), StatusAck);
    EXPECT_EQ(sim.Chip().Get(4096 + 3 * 512), 3);
    // In the chip the spare bytes are kept together behind the 2 MiB of main data, 32 for each
    // KiB. The block at 4 KiB therefore starts at 0x200000 + 128, and record 7 lies 112 further
    // on, at 0x2000F0. Reading the block has to weave both areas together again.
    EXPECT_EQ(sim.Chip().Get(0x200000 + 4 * 32 + 7 * 16), 0x87);
    const Heard h = Talk(sim, ReadBlock(c, 4));
    ASSERT_EQ(h.answers.size(), 1u);
    EXPECT_EQ(Bytes(h.answers[0].begin() + 8, h.answers[0].end() - 2), records);
    // A block of the wrong length for the family is refused.
    EXPECT_EQ(OnlyStatus(Talk(sim, ProgramBlock(c, 0, Bytes(4096, 0)))), 0x20);
}

TEST(SimProgrammer, ReadIdAndStatusLayouts) {
    SimProgrammer flash;
    const Chip f{.id1 = 0xEF, .id2 = 0x40, .status0 = 0x02};
    Talk(flash, ProgramBlock(f, 8, Bytes(4096, 0))); // the last block sets the status bytes
    Heard h = Talk(flash, ChipOp(f, 0x60));
    ASSERT_EQ(h.answers.size(), 1u);
    EXPECT_EQ(Status(h.answers[0]), 0);
    // The data of the answer start at offset 8: the two ID bytes, two zeros, then the status
    // bytes, of which the first is the status0 of the settings.
    EXPECT_EQ(Bytes(h.answers[0].begin() + 8, h.answers[0].begin() + 14), (Bytes{0xEF, 0x40, 0, 0, 0x02, 0}));

    SimProgrammer eeprom;
    const Chip e{.family = 0xB0, .variant = 2, .chipSize = 8192, .sizeKiB = 8};
    h = Talk(eeprom, ChipOp(e, 0x60));
    ASSERT_EQ(h.answers.size(), 1u);
    // The data are 1 + 1 + 128 = 130 bytes, and the remaining 10 are the 8 bytes in front of them
    // and the 2-byte check value.
    EXPECT_EQ(h.answers[0].size(), 130u + 10) << "status byte, spare byte and 128 DID bytes";
}

TEST(SimProgrammer, ReadIdAnswersTheChipInItsSocket) {
    const Chip f{.id1 = 0xC8, .id2 = 0x40};
    struct Case {
        SimOptions options;
        Bytes id;
    };
    SimOptions other;
    // An ID given in the options stands for the chip really in the socket and wins over the 0xC8
    // 0x40 that the host's settings name. The third case keeps this ID and adds the empty socket,
    // so the order of precedence is tested too.
    other.chipId = std::array<uint8_t, 2>{0xEF, 0x40};
    SimOptions empty = other;
    empty.emptySocket = true;
    const Case cases[] = {
        {SimOptions{}, {0xC8, 0x40}}, // what the host's settings name
        {other, {0xEF, 0x40}},
        {empty, {0x00, 0x00}}, // an empty socket wins over any chip ID
    };
    {
        // Settings that name no ID bytes are not an empty socket.
        SimProgrammer sim;
        // Without ID bytes in the settings the programmer answers 0xEF 0x40, so that 0x00 0x00
        // stays the mark of an empty socket.
        const Heard h = Talk(sim, ChipOp(Chip{.id1 = 0, .id2 = 0}, 0x60));
        ASSERT_EQ(h.answers.size(), 1u);
        EXPECT_EQ(Bytes(h.answers[0].begin() + 8, h.answers[0].begin() + 10), (Bytes{0xEF, 0x40}));
    }
    for (const Case& c : cases) {
        SimProgrammer sim(c.options);
        const Heard h = Talk(sim, ChipOp(f, 0x60));
        ASSERT_EQ(h.answers.size(), 1u);
        EXPECT_EQ(Bytes(h.answers[0].begin() + 8, h.answers[0].begin() + 10), c.id);
    }
}

TEST(SimProgrammer, WriteAtAddress) {
    SimProgrammer sim;
    const Chip e{.family = 0xA0, .variant = 4, .chipSize = 2048, .sizeKiB = 2};
    // The payload is the settings block brought to 52 bytes, with the address at offset 48 and the
    // data length at 50, and the data from 52 on. The bytes 0x11, 0x22, 0x33 go to 0x123, 0x124
    // and 0x125, so reading 0x124 must give the middle one.
    Bytes pay = SettingsBlock(e);
    pay.resize(52, 0);
    Put16(pay, 48, 0x123);
    Put16(pay, 50, 3);
    pay.insert(pay.end(), {0x11, 0x22, 0x33});
    EXPECT_EQ(OnlyStatus(Talk(sim, Frame(Packet(0x93, 0xA9, 0, e, pay)))), StatusAck);
    EXPECT_EQ(sim.Chip().Get(0x124), 0x22);
    Put16(pay, 50, 4); // the length does not match the data
    EXPECT_EQ(OnlyStatus(Talk(sim, Frame(Packet(0x93, 0xA9, 0, e, pay)))), 0x20);
}

TEST(SimProgrammer, ProgressPacketsHoldTheirCheckBytes) {
    SimProgrammer sim;
    const Bytes image = RandomBytes(12 * 1024, 2);
    const Chip c = WithSums(Chip{}, image);
    // The erase and the blank check come first, so the chip is erased before it is programmed, and
    // the verify at the end finds the sums that WithSums put into the settings.
    Bytes traffic = Concat(ChipOp(c, 0x03), ChipOp(c, 0x35));
    for (uint16_t kib = 0; kib < 12; kib += 4)
        traffic = Concat(
            traffic,
            ProgramBlock(c, kib, Bytes(image.begin() + kib * 1024, image.begin() + kib * 1024 + 4096)));
    traffic = Concat(traffic, ChipOp(c, 0x33));
    const Heard h = Talk(sim, traffic);
    std::vector<uint8_t> phases;
    for (const Bytes& i : h.infos) {
        ASSERT_EQ(i.size(), 8u);
        EXPECT_TRUE(InfoPacketValid(i.data(), i.size()));
        phases.push_back(i[1]);
    }
    // In the order of the requests: 0x10 0x30 for the erase, 0x10 0x20 for the blank check, one
    // 0x10 with three 0x40 and a closing 0xF0 for the three blocks together, and 0x10 0x70 0xF0
    // for the verify.
    const std::vector<uint8_t> expected = {0x10, 0x30, 0x10, 0x20, 0x10, 0x40,
                                           0x40, 0x40, 0xF0, 0x10, 0x70, 0xF0};
    // The packets below are picked by index, where 5 to 7 are the three 0x40 ones, so the test
    // stops here if the list differs.
    ASSERT_EQ(phases, expected);
    // Programming counts KiB, as the host's gauge does: blocks at 0, 4 and 8 of 12 KiB.
    EXPECT_EQ(h.infos[5][3], 0);
    // Byte 3 is the position where the block starts and byte 5 the total, both in KiB.
    EXPECT_EQ(h.infos[7][3], 8);
    EXPECT_EQ(h.infos[7][5], 12);
}

TEST(SimProgrammer, BrokenRequestsGetTheirErrorCodes) {
    const Chip c;
    // The damage is done to the packet before Frame wraps it, so the frame itself is well formed
    // and the check value is the one thing wrong.
    Bytes badCrc = Packet(0x93, 0x35, 0, c, SettingsBlock(c));
    badCrc.back() ^= 1;
    Bytes shortLength = Packet(0x93, 0x35, 0, c, SettingsBlock(c));
    shortLength[6] = 40; // the header promises less than arrived
    // The check value is computed anew over the changed header, low byte first, so that the packet
    // fails on its length and not already with 0x23. It covers everything except its own two
    // bytes, so the last index is size() - 3.
    const uint16_t crc = PacketCrc(shortLength.data(), 0, static_cast<uint32_t>(shortLength.size() - 3));
    shortLength[shortLength.size() - 2] = static_cast<uint8_t>(crc);
    shortLength[shortLength.size() - 1] = static_cast<uint8_t>(crc >> 8);
    Bytes badConfig = ConfigRequest(c);
    badConfig[20] ^= 0x01; // inside the payload: the inner sums no longer hold
    Bytes badConfigPacket(8192);
    {
        // ConfigRequest returns a finished frame, so it is decoded to reach the packet's outer
        // check value, which is then made to fit the changed payload. What remains wrong is the
        // inner sums, and the answer must be 0x20 instead of 0x23.
        size_t len = badConfig.size(), decoded = 0;
        DecodeFrame(badConfig.data(), len, badConfigPacket.data(), badConfigPacket.size(), decoded);
        badConfigPacket.resize(decoded);
        const uint16_t k = PacketCrc(badConfigPacket.data(), 0, static_cast<uint32_t>(decoded - 3));
        badConfigPacket[decoded - 2] = static_cast<uint8_t>(k);
        badConfigPacket[decoded - 1] = static_cast<uint8_t>(k >> 8);
    }
    struct Case {
        const char* what;
        Bytes request;
        uint8_t status;
    } cases[] = {
        {"wrong check value", Frame(badCrc), 0x23},
        {"length disagrees", Frame(shortLength), 0x20},
        {"configuration with broken inner sums", Frame(badConfigPacket), 0x20},
        {"unknown chip operation", ChipOp(c, 0x77), 0x25},
        {"chip operation without settings", Frame(Packet(0x93, 0x35, 0, c, Bytes(10, 0))), 0x20},
    };
    for (const Case& k : cases) {
        SimProgrammer sim;
        const Heard h = Talk(sim, k.request);
        ASSERT_EQ(h.answers.size(), 1u) << k.what;
        EXPECT_EQ(Status(h.answers[0]), k.status) << k.what;
    }
}

TEST(SimProgrammer, FindsItsFeetAfterGarbageAndALostStart) {
    SimProgrammer sim;
    const Chip c;
    const Bytes blank = ChipOp(c, 0x35);
    // Noise, a frame whose start was lost (its closing delimiter looks like an opening
    // one), then a good request: the good one is answered.
    Bytes traffic = {0x00, 0x13, 0xFF};
    traffic.insert(traffic.end(), blank.begin() + 20, blank.end());
    traffic = Concat(traffic, blank);
    const Heard h = Talk(sim, traffic);
    // Exactly one answer: neither the noise nor the cut-off frame may draw an error reply.
    ASSERT_EQ(h.answers.size(), 1u);
    EXPECT_EQ(Status(h.answers[0]), 0);
}

// However the host's bytes are cut into writes, the programmer hears the same requests
// and says the same: noise, a frame longer than any request (dropped, and the requests
// after it heard), empty frames, a stream that turns the link raw in the middle of a
// write and the framed requests after it.
TEST(SimProgrammer, AnswersTheSameHoweverTheBytesAreCut) {
    const Chip c{.chipSize = 64 * 1024, .sizeKiB = 64};
    const Bytes block = RandomBytes(64 * 1024, 11);
    // The final 0xC0 opens a frame, so the 9000 bytes that follow belong to an overlong request
    // and are not noise between frames.
    Bytes traffic = {0x00, 0x13, 0xFF, 0xC0};
    traffic.insert(traffic.end(), 9000, 0x11); // no request is this long
    traffic = Concat(traffic, Query());
    traffic.insert(traffic.end(), {0xC0, 0xC0, 0xC0});
    traffic = Concat(traffic, ConfigRequest(c));
    traffic = Concat(traffic, ChipOp(c, 0x35));
    traffic = Concat(traffic, ProgramBlock(c, 0, RandomBytes(4096, 12)));
    // The chip is 64 KiB, one block, so the raw part ends after exactly 65536 bytes. The end
    // request behind it must be heard as a frame again, even when one write holds the end of the
    // block and the start of the request.
    traffic = Concat(traffic, StreamStartShort(0x59, c));
    traffic = Concat(traffic, block);
    traffic = Concat(traffic, EndRequest(0x8A));
    traffic = Concat(traffic, ReadBlock(c, 0));
    // An unfinished frame at the very end must produce no output.
    traffic.insert(traffic.end(), {0xC0, 0x01, 0x02});

    SimProgrammer whole;
    whole.Feed(traffic.data(), traffic.size());
    // The output for a single write is the reference. The cut runs are compared with it byte for
    // byte, so progress packets and their order count too, not just the answers.
    const Bytes expected = whole.TakeOutput();
    const Heard h = Listen(expected);
    ASSERT_EQ(h.answers.size(), 7u)
        << "identification, settings, blank check, program, stream start, sum, read";
    EXPECT_EQ(h.answers.back()[0], 0x9B);

    std::mt19937 rng(13);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{0}}) {
        SimProgrammer cut;
        for (size_t at = 0; at < traffic.size();) {
            // A piece of 0 stands for random lengths from 1 to 700, drawn from a generator with a
            // fixed seed. The minimum keeps the last write inside the traffic.
            const size_t n = std::min(traffic.size() - at, piece != 0 ? piece : 1 + rng() % 700);
            cut.Feed(traffic.data() + at, n);
            at += n;
        }
        EXPECT_EQ(cut.TakeOutput(), expected) << "writes of " << piece << " bytes (0: of any size)";
    }
}

TEST(SimProgrammer, LinkResetAndStallsEndRawTransfers) {
    const Chip c{.chipSize = 128 * 1024, .sizeKiB = 128};
    SimProgrammer sim;
    // No data follow the start request, so the stream stays open until something ends it. If the
    // reset failed to do so, the query after it would be swallowed as chunk data and go
    // unanswered.
    Talk(sim, StreamStart(0x96, c));
    EXPECT_TRUE(sim.Streaming());
    sim.LinkReset(); // the program closed the port
    EXPECT_FALSE(sim.Streaming());
    EXPECT_EQ(IdentOf(Talk(sim, Query()), "TolvanQV"), "TolvanQV-Zeza V3.10");

    Talk(sim, StreamStart(0x96, c));
    // The limit is met at exactly 3000 ms: after 2999 the stream is still open, and one more
    // millisecond ends it.
    sim.Elapse(2999);
    EXPECT_TRUE(sim.Streaming());
    sim.Elapse(1);
    EXPECT_FALSE(sim.Streaming()) << "a stream that stalls for 3 s is given up";
    Bytes half = Query();
    half.resize(3);
    sim.Feed(half.data(), half.size());
    sim.LinkReset();
    EXPECT_EQ(IdentOf(Talk(sim, Query()), "TolvanQV"), "TolvanQV-Zeza V3.10") << "a half frame is forgotten";
}

// ---- faults ----------------------------------------------------------------------------

SimOptions WithFault(const std::string& text) {
    SimOptions o;
    // ParseFault adds the fault to the options and returns an empty string when the text is
    // understood. EXPECT is used because gtest's ASSERT cannot return from a function that has a
    // result.
    const std::string err = ParseFault(text, o.faults);
    EXPECT_EQ(err, "") << text;
    return o;
}

TEST(SimFaults, SilenceAfterAGivenRequest) {
    SimProgrammer sim(WithFault("silence-after=2"));
    const Chip c;
    EXPECT_EQ(Talk(sim, Query()).answers.size(), 1u);
    EXPECT_EQ(Talk(sim, ChipOp(c, 0x35)).answers.size(), 1u);
    // These are requests three and four, past the two that are still served. The progress packets
    // must stop as well, not just the answers.
    const Heard h = Talk(sim, Concat(ChipOp(c, 0x35), Query()));
    EXPECT_TRUE(h.answers.empty());
    EXPECT_TRUE(h.infos.empty());
    EXPECT_TRUE(sim.Silent());
}

TEST(SimFaults, WrongCheckValueOnOneAnswer) {
    // The number counts answers: the identification is 1, the first blank check 2. Progress
    // packets sent in between are not counted and not spoiled.
    SimProgrammer sim(WithFault("bad-crc=2"));
    const Chip c;
    const Heard h = Talk(sim, Concat(Query(), Concat(ChipOp(c, 0x35), ChipOp(c, 0x35))));
    ASSERT_EQ(h.answers.size(), 3u);
    EXPECT_EQ(Status(h.answers[1]), CrcError);
    EXPECT_EQ(Status(h.answers[2]), 0);
    for (const Bytes& i : h.infos)
        EXPECT_TRUE(InfoPacketValid(i.data(), i.size())) << "progress stays intact";

    SimProgrammer ident(WithFault("bad-crc=1"));
    const Heard r = Talk(ident, Query());
    ASSERT_EQ(r.answers.size(), 1u);
    std::string text = "TolvanQV";
    // The text would match "TolvanQV", so the result 15 comes from the check value, which is
    // tested for the identification as well.
    EXPECT_EQ(MatchIdentText(r.answers[0].data(), r.answers[0].size(), text, 24), 15);
}

TEST(SimFaults, WrongBlockSum) {
    SimProgrammer sim(WithFault("bad-sum=2"));
    const Chip c{.chipSize = 192 * 1024, .sizeKiB = 192};
    Talk(sim, StreamStartShort(0x59, c));
    const Bytes block = RandomBytes(65536, 1);
    const uint32_t sum = AccSum32(block.data(), 0, 65535);
    for (int i = 1; i <= 3; ++i) {
        const Heard h = Talk(sim, block);
        ASSERT_EQ(h.answers.size(), 1u);
        // The same block is sent three times, so one expected sum serves for all. The comparison
        // must come out true for blocks 1 and 3 and false for block 2.
        EXPECT_EQ(Get32(h.answers[0], 8) == sum, i != 2) << "block " << i;
    }
}

TEST(SimFaults, ErrorStatusForTheChosenOperation) {
    const Chip c;
    // A fault names an operation and, after a colon, the status to answer with; without one the
    // status is 0x60.
    struct Case {
        const char* fault;
        Bytes request;
        uint8_t status;
    } cases[] = {
        {"error=erase", ChipOp(c, 0x03), 0x60},
        {"error=verify:0x34", ChipOp(c, 0x33), 0x34},
        {"error=blank:0x45", ChipOp(c, 0x35), 0x45},
        {"error=program:0x2D", ProgramBlock(c, 0, Bytes(4096, 0)), 0x2D},
        {"error=read", ReadBlock(c, 0), 0x60},
        {"error=config:0x20", ConfigRequest(c), 0x20},
        {"error=readid:0x36", ChipOp(c, 0x60), 0x36},
        {"error=download", StreamStartShort(0x59, c), 0x60},
    };
    for (const Case& k : cases) {
        SimProgrammer sim(WithFault(k.fault));
        Heard h = Talk(sim, k.request);
        ASSERT_EQ(h.answers.size(), 1u) << k.fault;
        EXPECT_EQ(Status(h.answers[0]), k.status) << k.fault;
        // Matters for the refused download: a start request that fails must leave the link framed,
        // or the next request would be taken as data.
        EXPECT_FALSE(sim.Streaming()) << k.fault;
        // Other operations still work.
        const int other = OnlyStatus(Talk(sim, ChipOp(c, k.status == 0x45 ? 0x03 : 0x35)));
        EXPECT_TRUE(other == StatusOk || other == StatusAck) << k.fault << ": " << other;
    }
}

TEST(SimFaults, NotBlankChipUntilErased) {
    SimProgrammer sim(WithFault("not-blank"));
    const Chip c;
    EXPECT_EQ(OnlyStatus(Talk(sim, ChipOp(c, 0x35))), StatusNotBlank);
    // The erase clears the fault's effect: the same blank check fails before it and succeeds after
    // it, as on a real chip.
    Talk(sim, ChipOp(c, 0x03));
    EXPECT_EQ(OnlyStatus(Talk(sim, ChipOp(c, 0x35))), 0);
}

TEST(SimFaults, NoiseBetweenFramesLeavesTheFramesIntact) {
    SimProgrammer quiet;
    SimProgrammer noisy(WithFault("noise"));
    const Chip c;
    const Bytes traffic = Concat(Query(), Concat(ChipOp(c, 0x35), ReadBlock(c, 0)));
    // Both programmers get the same bytes, so the quiet one supplies the frames that a listener
    // must still find in the noisy output.
    quiet.Feed(traffic.data(), traffic.size());
    noisy.Feed(traffic.data(), traffic.size());
    const Bytes q = quiet.TakeOutput();
    const Bytes n = noisy.TakeOutput();
    EXPECT_GT(n.size(), q.size());
    EXPECT_NE(n.front(), 0xC0) << "noise comes before the first frame";
    const Heard hq = Listen(q);
    const Heard hn = Listen(n);
    EXPECT_EQ(hn.answers, hq.answers);
    EXPECT_EQ(hn.infos, hq.infos);
}

TEST(SimFaults, HangupHalfWayThroughATransfer) {
    const Chip c{.chipSize = 64 * 1024, .sizeKiB = 64};
    {
        SimProgrammer sim(WithFault("hangup-at=2"));
        Talk(sim, Query());
        // The two calls make two temporary objects that live until Feed returns. They hold the
        // same request, so the size of one fits the data of the other.
        sim.Feed(StreamStart(0x9A, c).data(), StreamStart(0x9A, c).size());
        const Bytes out = sim.TakeOutput();
        EXPECT_TRUE(sim.HungUp());
        EXPECT_EQ(Listen(out).answers.size(), 1u) << "the acknowledgement";
        EXPECT_LT(out.size(), 64u * 1024) << "only part of the read data";
        EXPECT_GT(out.size(), 16u * 1024);
    }
    {
        SimProgrammer sim(WithFault("hangup-at=1"));
        EXPECT_TRUE(Talk(sim, Query()).answers.empty()) << "half an identification does not decode";
        EXPECT_TRUE(sim.HungUp());
        // After the hangup a further request stays unanswered; the line does not recover by
        // itself.
        EXPECT_TRUE(Talk(sim, Query()).answers.empty());
    }
    {
        SimProgrammer sim(WithFault("hangup-at=1"));
        // The start request is request 1, and the hangup comes during the data that belong to it.
        // Half of a 32768-byte chunk is 16384, so the line still holds after 10000 bytes and is
        // gone after 20000.
        Talk(sim, StreamStart(0x96, c));
        EXPECT_FALSE(sim.HungUp());
        const Bytes part(10000, 0);
        sim.Feed(part.data(), part.size());
        sim.TakeOutput();
        EXPECT_FALSE(sim.HungUp());
        sim.Feed(part.data(), part.size());
        sim.TakeOutput();
        EXPECT_TRUE(sim.HungUp()) << "half of the first chunk";
    }
}

// ---- the in-process port ----------------------------------------------------------------

// A listener that keeps the programmer busy: after each answer it sends the next request.
struct Chain : SerialListener {
    SerialPort* port = nullptr;
    std::vector<Bytes> requests;
    // The number of requests already sent, which is also the index of the next one. The test sets
    // it to 1 because it writes the first request itself.
    size_t next = 0;
    Bytes heard;
    int hangups = 0;
    // depth is raised on entry and lowered on exit, so maxDepth goes above 1 if a Write made
    // inside the handler delivers its answer before the handler has returned.
    int depth = 0, maxDepth = 0;
    void OnReceiveData(const uint8_t* data, size_t length) override {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        EXPECT_LE(length, 2048u);
        // Reads end anywhere, also inside a frame, so the bytes are collected and the whole
        // collection is decoded again each time.
        heard.insert(heard.end(), data, data + length);
        const Heard h = Listen(heard);
        // True once every request sent so far has its answer: with next at 1, one answer is more
        // than 0 and requests[1] goes out. While next is 0 the subtraction wraps to the largest
        // size_t, so nothing is sent.
        if (h.answers.size() > next - 1 && next < requests.size()) {
            port->Write(requests[next].data(), requests[next].size());
            ++next;
        }
        --depth;
    }
    void OnReceiveError() override {}
    void OnRequestHangup() override { ++hangups; }
};

TEST(SimSerialPort, DeliversOnPumpOrAfterEachWrite) {
    const Chip c;
    for (auto delivery : {SimSerialPort::Delivery::OnPump, SimSerialPort::Delivery::AfterWrite}) {
        SimProgrammer sim;
        SimSerialPort port(sim, delivery);
        Chain chain;
        chain.port = &port;
        chain.requests.push_back(Query());
        for (int i = 0; i < 50; ++i)
            chain.requests.push_back(ReadBlock(c, static_cast<uint16_t>(i * 4 % 12)));
        port.SetListener(&chain);
        port.Open("sim1");
        // Has to be set before the Write, because with AfterWrite the first answer already reaches
        // the handler during that call.
        chain.next = 1;
        port.Write(chain.requests[0].data(), chain.requests[0].size());
        if (delivery == SimSerialPort::Delivery::OnPump) {
            EXPECT_TRUE(chain.heard.empty()) << "nothing before the pump";
            // One pump carries the whole chain, including the requests that the handler writes
            // while it runs.
            port.Pump();
        }
        EXPECT_EQ(Listen(chain.heard).answers.size(), 51u);
        EXPECT_EQ(chain.maxDepth, 1) << "no handler re-entered";
    }
}

TEST(SimSerialPort, HangupClosesThePortForGood) {
    SimProgrammer sim(WithFault("hangup-at=2"));
    SimSerialPort port(sim);
    Chain chain;
    chain.port = &port;
    port.SetListener(&chain);
    port.Open("sim1");
    const Chip c;
    // The second request is where the line breaks. The chain has no requests of its own here, so
    // the traffic is exactly these two.
    const Bytes traffic = Concat(Query(), ChipOp(c, 0x35));
    port.Write(traffic.data(), traffic.size());
    port.Pump();
    EXPECT_EQ(chain.hangups, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_THROW(port.Open("sim1"), tqv::SerialError);
}

TEST(ChipMemory, FoldedSumsEqualTheSumsOverTheFlatBytes) {
    ChipMemory m;
    // Three whole pages and a partial one of 1000 bytes, 197608 bytes in all.
    const uint64_t size = 3 * ChipMemory::PageBytes + 1000;
    m.Reset(size);
    const Bytes a = RandomBytes(5000, 4);
    // Starts 100 bytes before the end of page 0, so 100 bytes fall there and 4900 in page 1. Page
    // 2 is never written, and the sums must still count its erased bytes as the flat copy shows
    // them.
    m.Write(ChipMemory::PageBytes - 100, a.data(), a.size(), false);
    m.Write(3 * ChipMemory::PageBytes + 10, a.data(), 500, false);
    Bytes flat(size);
    m.Read(0, flat.data(), flat.size());
    // The lengths end after one byte, exactly at a page boundary, 7 bytes into the next page and
    // at the end of the partial page.
    for (uint64_t len :
         {uint64_t{1}, uint64_t{ChipMemory::PageBytes}, uint64_t{ChipMemory::PageBytes + 7}, size}) {
        EXPECT_EQ(m.Crc16(len), PacketCrc(flat.data(), 0, static_cast<uint32_t>(len - 1))) << len;
        EXPECT_EQ(m.Sum32(len), AccSum32(flat.data(), 0, static_cast<uint32_t>(len - 1))) << len;
    }
    // No bytes give 0 for both sums. This is checked apart from the loop, where len - 1 would
    // wrap.
    EXPECT_EQ(m.Sum32(0), 0u);
    EXPECT_EQ(m.Crc16(0), 0u);
}

} // namespace
} // namespace tqv::sim::test
