#pragma once
// The host's side of a conversation with the simulated programmer, built from the codec
// alone, so the tests check the programmer against the same bytes the program speaks.

#include "core/chip_class.h"
#include "data/checksum.h"
#include "data/firmware_format.h"
#include "link/codec.h"
#include "sim/sim_programmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tqv::sim::test {

using Bytes = std::vector<uint8_t>;

struct Chip {
    uint8_t family = 0x17;
    uint8_t variant = 0x02;
    uint32_t chipSize = 12 * 1024;
    uint16_t sizeKiB = 12;
    uint16_t crc16 = 0;
    uint32_t acc32 = 0;
    uint8_t id1 = 0xEF;
    uint8_t id2 = 0x40;
    uint8_t status0 = 0x02;
    uint8_t option = 0; // OptionByte: the host adds 0x40 for a flash of 1 MiB or more
    uint16_t eraseTime = 0;
    std::string_view name{}; // what a configuration names; empty: zero-filled
};

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    PutU16(b.data() + at, v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    PutU32(b.data() + at, v);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return GetU32(b.data() + at);
}

inline Bytes SettingsBlock(const Chip& c) {
    tqv::SettingsBlock s;
    s.OptionByte = c.option;
    s.FamilyCode = c.family;
    s.VariantCode = c.variant;
    s.FlashClass = IsFlash(ClassOf(c.family)) ? 1 : 0;
    s.ChipSize = c.chipSize;
    s.SizeKiB = c.sizeKiB;
    s.ChipCrc16 = c.crc16;
    s.IdByte1 = c.id1;
    s.IdByte2 = c.id2;
    s.StatusBytes[0] = c.status0;
    s.ChipAcc32 = c.acc32;
    s.EraseTime = c.eraseTime;
    Bytes b(SettingsBlockSize);
    EncodeSettingsBlock(b.data(), s);
    return b;
}

// A packet closed with its check value.
inline Bytes Packet(uint8_t command, uint16_t argument, uint8_t qualifier, const Chip& c,
                    const Bytes& payload) {
    Bytes p = {command,
               static_cast<uint8_t>(argument),
               static_cast<uint8_t>(argument >> 8),
               qualifier,
               c.family,
               c.variant,
               static_cast<uint8_t>(payload.size()),
               static_cast<uint8_t>(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(crc));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    return p;
}

inline Bytes Frame(const Bytes& packet) {
    Bytes f(2 * packet.size() + 7);
    f.resize(EncodeFrame(packet.data(), packet.size(), f.data(), f.size()));
    return f;
}

inline Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// The requests the program sends, framed.
inline Bytes ChipOp(const Chip& c, uint16_t op) {
    return Frame(Packet(0x93, op, 0, c, SettingsBlock(c)));
}
inline Bytes ReadBlock(const Chip& c, uint16_t kib) {
    return Frame(Packet(0x9B, kib, 0, c, SettingsBlock(c)));
}
inline Bytes ProgramBlock(const Chip& c, uint16_t kib, const Bytes& data) {
    return Frame(Packet(0x95, kib, 0, c, Concat(SettingsBlock(c), data)));
}
inline Bytes StreamStart(uint8_t code, const Chip& c) {
    Bytes pay = SettingsBlock(c);
    pay.resize(64, 0);
    Put32(pay, 48, uint32_t{c.sizeKiB} * 1024);
    return Frame(Packet(code, 0, 0x20, c, pay));
}
inline Bytes StreamStartShortPayload(uint16_t blocks, uint16_t constant = StreamConstantChannel1) {
    Bytes pay(16, 0);
    Put16(pay, 0, blocks);
    Put16(pay, 6, constant);
    return pay;
}
inline Bytes StreamStartShort(uint8_t code, const Chip& c, int channel = 1) {
    const uint16_t blocks = static_cast<uint16_t>((c.sizeKiB + 63u) / 64);
    return Frame(Packet(
        code, 0, 0, c,
        StreamStartShortPayload(blocks, channel == 1 ? StreamConstantChannel1 : StreamConstantChannel2)));
}
inline Bytes EndRequest(uint8_t code) {
    Bytes p = {code, 0x52, 0x45, 0x53, 0x54, 0xA8, 2, 0, 0, 0};
    const uint16_t crc = PacketCrc(p.data(), 0, 9);
    p.push_back(static_cast<uint8_t>(crc));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    return Frame(p);
}
inline Bytes ConfigPayload(const Chip& c) {
    Bytes pay(260, 0);
    pay[0] = 'N', pay[1] = 'D', pay[2] = 'R', pay[3] = 'K';
    const Bytes s = SettingsBlock(c);
    std::copy(s.begin(), s.end(), pay.begin() + 4);
    std::copy_n(c.name.begin(), std::min(c.name.size(), ConfigChipNameSize),
                pay.begin() + ConfigChipNameOffset);
    Put16(pay, 256, PacketCrc(pay.data(), 0, 255));
    uint16_t sum = 0;
    for (size_t i = 0; i < 258; ++i)
        sum = static_cast<uint16_t>(sum + pay[i]);
    Put16(pay, 258, sum);
    return pay;
}
// argument: 0x0100 for a flash of 1 MiB or more, as the host sends it.
inline Bytes ConfigRequest(const Chip& c, uint16_t argument = 0) {
    return Frame(Packet(0x53, argument, 0x20, c, ConfigPayload(c)));
}
// Firmware block number block as the host sends it, from descrambled firmware (the
// image's words; what lies beyond them reads as 0), announcing count blocks.
inline Bytes FirmwareBlockRequest(const Bytes& firmware, uint32_t block, uint8_t count) {
    const ScramblePair pair = BlockScramblePair(block);
    Bytes pay(FirmwareBlockPayload);
    auto at = [&](size_t i) { return i < firmware.size() ? firmware[i] : uint8_t{0}; };
    for (size_t i = 0; i < pay.size(); i += 4) {
        const size_t from = block * FirmwareBlockPayload + i;
        pay[i] = at(from) ^ pair.t0;
        pay[i + 1] = at(from + 1) ^ pair.t1;
        pay[i + 2] = at(from + 2) ^ pair.t0;
        pay[i + 3] = pair.t1;
    }
    const Chip header{.family = count, .variant = FirmwareBlockMarker};
    return Frame(Packet(CmdFirmwareBlock, static_cast<uint16_t>(0x2000 + block * 1024),
                        static_cast<uint8_t>(block), header, pay));
}
inline Bytes Query() {
    return Bytes(IdentifyQuery.begin(), IdentifyQuery.end());
}

// What came back, cut into frames with the codec: answers and progress packets apart.
struct Heard {
    std::vector<Bytes> answers; // every decoded frame that is not a progress packet
    std::vector<Bytes> infos;
    size_t leftover = 0; // bytes after the last complete frame
};

inline Heard Listen(Bytes stream) {
    Heard h;
    Bytes packet(8192);
    size_t len = stream.size();
    for (;;) {
        size_t decoded = 0;
        const uint8_t r = DecodeFrame(stream.data(), len, packet.data(), packet.size(), decoded);
        if (r == DecodeIncomplete) break;
        if (r != DecodeOk) continue;
        Bytes p(packet.begin(), packet.begin() + static_cast<long>(decoded));
        (IsInfoPacket(p.data(), p.size()) ? h.infos : h.answers).push_back(std::move(p));
    }
    h.leftover = len;
    return h;
}

inline Heard Talk(SimProgrammer& sim, const Bytes& bytes) {
    sim.Feed(bytes.data(), bytes.size());
    return Listen(sim.TakeOutput());
}

inline uint8_t Status(const Bytes& answer) {
    return CheckPacket(answer.data(), answer.size());
}

// The status of the one answer a single request gets. A conversation that brought none,
// or several, fails the test here with the count, and -1 matches no status.
inline int OnlyStatus(const Heard& h) {
    EXPECT_EQ(h.answers.size(), 1u) << "answers to one request";
    return h.answers.size() == 1 ? int{Status(h.answers[0])} : -1;
}

} // namespace tqv::sim::test
