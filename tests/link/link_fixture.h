#pragma once
// Helpers of the link tests: a scheduler run by hand, a Station on the fakes with the
// scheduler attached, and the bytes a programmer sends.

#include "link/codec.h"
#include "support/fakes.h"
#include "support/hand_scheduler.h"

#include "data/checksum.h"
#include "link/program_config.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tqv::test {

using ManualScheduler = HandScheduler;

struct LinkRig : Rig {
    ManualScheduler scheduler;
    LinkRig(Edition e = Edition::English) : Rig(e) {
        seams.scheduler = &scheduler;
        station->InitRunState();
    }
};

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(const Bytes& packet) {
    Bytes out(2 * packet.size() + 7);
    out.resize(EncodeFrame(packet.data(), packet.size(), out.data(), out.size()));
    return out;
}

// An identification reply carrying text (its length byte is the text's length - 1).
inline Bytes IdentPacket(const std::string& text, uint8_t lengthByte = 0xFF,
                         Bytes header = {0xA3, 0xA5, 0x35}) {
    Bytes p = header;
    p.push_back(lengthByte == 0xFF ? static_cast<uint8_t>(text.size() - 1) : lengthByte);
    p.resize(24, 0x11);
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// A response with a payload and a good check value.
inline Bytes Response(uint8_t command, const Bytes& payload) {
    Bytes p = {command, 0, 0, 0, 0, 0, 0, 0};
    PutU16(p.data() + 6, static_cast<uint32_t>(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(p.size() + 2);
    PutU16(p.data() + p.size() - 2, PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 3)));
    return p;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace tqv::test
