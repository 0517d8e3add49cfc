/*
 * Makes firmware for the simulated programmer, wraps it in a scrambled image file, and reads the
 * version back out of received words. SimFirmware and SimFirmwareVersion are two sides of one
 * layout, the identity offsets and WordByte, and must change together. BuildFirmwareImage takes
 * finished firmware bytes and adds header, keys, trailer and sum. Filler and keys come from
 * generators with a given seed, so equal inputs give equal files. MakeFirmwareCommand checks its
 * arguments before it builds and writes anything.
 */
#include "sim/firmware_maker.h"

#include "data/firmware_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace tqv::sim {

namespace {

constexpr char IdentityMagic[4] = {'Q', 'V', 'F', 'W'};
constexpr size_t IdentityVersion = 5; // after the magic and the length byte
// The version text has the 21 bytes from 5 to 25; count and sum follow with four bytes each, so
// the summed content starts at 34.
constexpr size_t IdentityCount = 26;
constexpr size_t IdentitySum = 30;
constexpr size_t IdentitySize = 34;
constexpr size_t MaxVersion = 21;
// The file header's version field is one byte longer than the identity record's text, so the two
// limits stay separate.
constexpr size_t FileVersionSize = 22;

// Content byte k lives in word k / 3 at byte k % 3.
size_t WordByte(size_t k) {
    // Byte 5 is the third byte of word 1 and lands at 6; no k ever reaches a word's fourth byte.
    return k / 3 * 4 + k % 3;
}

// Lowest byte first: 0x1234 in two bytes is stored as 34 12. The caller makes sure the bytes fit
// in v.
void Put(std::vector<uint8_t>& v, size_t at, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

} // namespace

std::vector<uint8_t> SimFirmware(const std::string& version, uint16_t endAddress, uint32_t seed) {
    // An end at or below the start counts as one unit, so there is at least one block to hold the
    // identity record.
    const uint32_t units =
        endAddress > FirmwareStartAddressValue ? endAddress - FirmwareStartAddressValue : 1;
    const size_t blocks = (units + FirmwareBlockUnits - 1) / FirmwareBlockUnits;
    const size_t words = blocks * FirmwareBlockBytes / 4;
    const size_t count = words * 3;
    std::vector<uint8_t> content(count);
    std::mt19937 rng(seed);
    // Filler goes in everywhere first, and the record is then laid over its front.
    for (uint8_t& b : content)
        b = static_cast<uint8_t>(rng());
    const std::string v = version.substr(0, MaxVersion);
    std::memcpy(content.data(), IdentityMagic, 4);
    content[4] = static_cast<uint8_t>(v.size());
    // Clears the filler from the whole text field, so a three-character version is followed by 18
    // zeros.
    std::fill(content.begin() + IdentityVersion, content.begin() + IdentityCount, uint8_t{0});
    std::memcpy(content.data() + IdentityVersion, v.data(), v.size());
    Put(content, IdentityCount, static_cast<uint32_t>(count), 4);
    uint32_t sum = 0;
    // The sum starts behind the record, so storing it does not change what it covers.
    for (size_t k = IdentitySize; k < count; ++k)
        sum += content[k];
    Put(content, IdentitySum, sum, 4);

    std::vector<uint8_t> image(words * 4, 0);
    for (size_t k = 0; k < count; ++k)
        image[WordByte(k)] = content[k];
    return image;
}

std::optional<std::string> SimFirmwareVersion(const uint8_t* words, size_t length) {
    // Only whole words count: 48 received bytes carry 36 bytes of content.
    const size_t available = length / 4 * 3;
    if (available < IdentitySize) return std::nullopt;
    auto at = [&](size_t k) { return words[WordByte(k)]; };
    for (size_t k = 0; k < 4; ++k)
        if (at(k) != static_cast<uint8_t>(IdentityMagic[k])) return std::nullopt;
    const size_t versionLength = at(4);
    // Keeps the text inside its field, so the loop at the end cannot run into the count.
    if (versionLength == 0 || versionLength > MaxVersion) return std::nullopt;
    uint32_t count = 0, sum = 0;
    // Goes from the highest byte down, undoing Put's lowest-first order.
    for (int i = 3; i >= 0; --i) {
        count = (count << 8) | at(IdentityCount + i);
        sum = (sum << 8) | at(IdentitySum + i);
    }
    // The count comes from the received data itself and bounds the loop below, so it is checked
    // first. Content beyond the count is ignored.
    if (count < IdentitySize || count > available) return std::nullopt;
    uint32_t got = 0;
    for (size_t k = IdentitySize; k < count; ++k)
        got += at(k);
    if (got != sum) return std::nullopt;
    std::string version;
    for (size_t k = 0; k < versionLength; ++k)
        version += static_cast<char>(at(IdentityVersion + k));
    return version;
}

std::vector<uint8_t> BuildFirmwareImage(const FirmwareImageParts& parts) {
    namespace ff = firmware_file;
    // The header's length field has two bytes, so longer firmware is cut to what it can state.
    const size_t dataLength = std::min<size_t>(parts.firmware.size(), 0xFFFF);
    // Data is stored in units of 16 bytes: 100 bytes take 112.
    const size_t stored = (dataLength + 15) / 16 * 16;
    std::vector<uint8_t> file(ff::Data + stored + ff::TrailerSize + ff::SumSize, 0);
    // All random bytes of the file come from this one sequence, so an added or moved draw changes
    // everything drawn after it for the same seed.
    std::mt19937 rng(parts.seed * 2654435761u + 17u);
    auto next = [&] { return static_cast<uint8_t>(rng()); };

    for (size_t i = 0; i < FirmwareMagic.size(); ++i) {
        const auto c = static_cast<uint8_t>(FirmwareMagic[i]);
        // Zero bytes of the magic stay zero; only the others are masked.
        file[ff::Magic + i] = c == 0 ? 0 : static_cast<uint8_t>(c ^ FirmwareMagicMask);
    }
    file[ff::Unused] = next();
    file[ff::Unused + 1] = next();
    std::memcpy(file.data() + ff::Version, parts.version.data(),
                std::min(parts.version.size(), FileVersionSize));
    const uint16_t w = static_cast<uint16_t>(rng());
    Put(file, ff::MaskWord, w, 2);
    // The mask is XORed in and stored beside the fields: with w = 0x1234 an end of 0x6000 is
    // written as 0x7234.
    Put(file, ff::EndAddress, parts.endAddress ^ w, 2);
    Put(file, ff::EndAddress + 2, static_cast<uint16_t>(rng()) ^ w, 2);
    Put(file, ff::EndAddress + 4, static_cast<uint16_t>(rng()) ^ w, 2);
    // The length before rounding, which tells the data from its padding.
    Put(file, ff::DataLength, static_cast<uint32_t>(dataLength) ^ w, 2);
    const char description[] = "TolvanQV-Zeza simulated programmer firmware";
    std::memcpy(file.data() + ff::Description, description, sizeof description);

    // Only the file's 3240 key bytes exist; the loader reads zeros beyond them.
    std::vector<uint8_t> keys(FirmwareKeyAreaSize, 0);
    for (size_t i = 0; i < ff::KeysSize; ++i)
        keys[i] = file[ff::Keys + i] = next();
    for (size_t i = 0; i < stored; ++i) {
        const size_t g = i / 4;
        const size_t m = g % 1024;
        // Each group of four data bytes uses the first two bytes of its key group, by even and odd
        // position: byte 7 takes keys[5]. After 1024 groups the keys start over, so byte 4096
        // takes keys[0] again.
        const uint8_t key = (i % 2 == 0) ? keys[4 * m] : keys[4 * m + 1];
        const uint8_t plain = i < dataLength ? parts.firmware[i] : 0;
        file[ff::Data + i] = static_cast<uint8_t>(plain ^ key);
    }
    const size_t trailer = ff::Data + stored;
    for (size_t i = 0; i < ff::TrailerSize; ++i)
        file[trailer + i] = next();

    uint32_t sum = 0;
    // Covers header, keys, scrambled data and trailer, but not the two unused bytes, whose values
    // therefore do not matter to the sum.
    for (size_t i = 0; i < trailer + ff::TrailerSize; ++i)
        if (i != ff::Unused && i != ff::Unused + 1) sum += file[i];
    Put(file, trailer + ff::TrailerSize, sum, 4);
    return file;
}

std::vector<uint8_t> MakeFirmwareImage(const std::string& version, uint16_t endAddress) {
    return BuildFirmwareImage(
        {.version = version, .endAddress = endAddress, .firmware = SimFirmware(version, endAddress)});
}

std::string MakeFirmwareCommand(const std::vector<std::string>& args) {
    std::string version, out;
    uint16_t end = DefaultFirmwareEnd;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version" || a == "--end-address") {
            // The next argument is taken as the value even when it starts with a dash. A repeated
            // option replaces the earlier value.
            if (i + 1 >= args.size()) return a + " needs a value";
            const std::string& v = args[++i];
            if (a == "--version") {
                version = v;
                continue;
            }
            char* stop = nullptr;
            errno = 0;
            // Base 0 accepts 0x6000, 24576 and the octal 060000 alike. errno is cleared first
            // because strtoul sets it on overflow but does not reset it.
            const unsigned long n = std::strtoul(v.c_str(), &stop, 0);
            if (v.empty() || *stop != '\0' || errno != 0 || n <= FirmwareStartAddressValue || n > 0xFFFF)
                return "--end-address needs an address above 0x2000 and at most 0xFFFF, not '" + v + "'";
            // The same rounding up to whole blocks as in SimFirmware, done while n is still wide,
            // so that an oversized request is refused before any image is built.
            const size_t blocks =
                (n - FirmwareStartAddressValue + FirmwareBlockUnits - 1) / FirmwareBlockUnits;
            if (firmware_file::Overhead + blocks * FirmwareBlockBytes > firmware_file::LargestFile)
                return "--end-address asks for more firmware than an image file holds: " + v;
            end = static_cast<uint16_t>(n);
        } else if (!a.empty() && a[0] == '-') {
            return "make-firmware: unknown option '" + a + "'";
        } else if (out.empty()) {
            out = a;
        } else {
            return "make-firmware takes one output file";
        }
    }
    if (version.empty() || version.size() > MaxVersion)
        return "make-firmware needs --version TEXT of 1 to 21 characters";
    for (char c : version)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
            return "make-firmware: the version takes printable ASCII only";
    if (out.empty()) return "make-firmware needs the output file";
    const std::vector<uint8_t> image = MakeFirmwareImage(version, end);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffer, so a full disk may show only here. A failed open leaves the
    // stream failed too, and the one test below catches both.
    f.close();
    if (!f) return "make-firmware: cannot write '" + out + "': " + std::strerror(errno);
    return {};
}

} // namespace tqv::sim
