#include "sim/sim_programmer.h"

#include "core/chip_class.h"
#include "data/checksum.h"
#include "data/firmware_format.h"
#include "link/codec.h"
#include "sim/firmware_maker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tqv::sim {

namespace {

constexpr uint8_t StPacketData = StatusPacketData;   // a request whose lengths or inner checks are wrong
constexpr uint8_t StUnknown = StatusUnknownCommand;  // a request code it does not know
constexpr uint8_t StVerifyError = StatusDataVerify;  // the chip's check value differs
constexpr uint8_t StSumError = StatusCheckSum;       // the chip's byte sum differs
constexpr uint8_t StOtherChip = StatusChipUnmatched; // the request names another chip than it is set up for

constexpr uint32_t SpareBase = SpareAreaBase;

constexpr size_t StreamBlockBytes = StreamBlockSize;
constexpr size_t StreamChunkBytes = StreamChunkSize;
constexpr uint32_t StallMs = 3000;
constexpr uint64_t LargestChip = 0x10000000; // nothing in the catalogue comes near 256 MiB
constexpr size_t LargestFrame = 2 * LargestRequest + 2;
constexpr size_t NotesKept = 32;

// The host marks a flash of 1 MiB or more with OptionByteLargeFlash in every settings
// block it sends. The mark survives a file load that trims the working sizes below 1 MiB,
// so it, not the sizes, says whether the chip in the socket is a large flash.
constexpr uint32_t LargeFlashBytes = 1024 * 1024;
constexpr uint32_t LargeFlashKiB = 1024;

constexpr uint8_t SettingsMarker = SettingsBlock{}.Marker;

uint16_t U16(const uint8_t* p) {
    return GetU16(p);
}
uint32_t U32(const uint8_t* p) {
    return GetU32(p);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A progress total in KiB as the 16-bit field carries it; chips above 64 MiB saturate.
uint16_t KiBTotal(uint32_t kib) {
    return static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(kib, 1), 0xFFFF));
}

bool IsNorFlash(uint8_t family) {
    return ClassOf(family) == ChipClass::SpiFlash;
}
bool IsPaged(uint8_t family) {
    return ClassOf(family) == ChipClass::PagedFlash;
}

bool IsLargeFlash(const Settings& s) {
    return IsFlash(ClassOf(s.FamilyCode)) && ((s.OptionByte & OptionByteLargeFlash) != 0 ||
                                              s.ChipSize >= LargeFlashBytes || s.SizeKiB >= LargeFlashKiB);
}

// Whether two settings are for the same part of the catalogue, as far as their own bytes
// tell: the family and its code, and the option byte and erase time each part brings. The
// sizes cannot tell: the host trims them to the loaded data.
bool SamePart(const Settings& a, const Settings& b) {
    return a.FamilyCode == b.FamilyCode && a.VariantCode == b.VariantCode && a.OptionByte == b.OptionByte &&
           a.EraseTime == b.EraseTime;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

bool AllZero(const uint8_t* p, size_t from, size_t to) {
    return std::all_of(p + from, p + to, [](uint8_t b) { return b == 0; });
}

// The qualifier byte each request carries; none for the firmware block, whose byte 3 is
// its block number, and for requests the programmer does not know.
std::optional<uint8_t> QualifierOf(uint8_t command, size_t payloadLength) {
    switch (command) {
    case CmdConfig:
    case CmdStreamRead:
        return QualifierWide;
    case CmdStreamProgram:
        // The short start of an automatic run has the layout of the download's start.
        return payloadLength == StreamStartShortSize ? QualifierPlain : QualifierWide;
    case CmdStreamDownload:
    case CmdBlockDownload:
    case CmdChipOp:
    case CmdReadBlock:
    case CmdProgramBlock:
        return QualifierPlain;
    default:
        return std::nullopt;
    }
}

// The full SizeKiB that a short stream start's block count stands for, given the low 16
// bits of SizeKiB that a settings block carries; none when the count does not fit them.
// The host counts ceil(SizeKiB / 64) from its 32-bit size; 65536 KiB is a whole number of
// blocks, so the count fits exactly when 64 x count - SizeKiB, modulo 65536, is below 64.
std::optional<uint32_t> SizeOfBlockCount(uint16_t count, uint16_t sizeKiB16) {
    const uint32_t blocksKiB = uint32_t{count} * StreamBlockKiB;
    const uint32_t over = (blocksKiB - sizeKiB16) & 0xFFFF;
    if (over >= StreamBlockKiB) return std::nullopt;
    return blocksKiB - over;
}

uint32_t BlockCountOf(uint32_t sizeKiB) {
    return (sizeKiB + StreamBlockKiB - 1) / StreamBlockKiB;
}

struct OpName {
    Operation op;
    const char* name;
};
constexpr OpName OpNames[] = {
    {Operation::Config, "config"},     {Operation::Download, "download"}, {Operation::Erase, "erase"},
    {Operation::BlankCheck, "blank"},  {Operation::Program, "program"},   {Operation::Verify, "verify"},
    {Operation::Read, "read"},         {Operation::ReadId, "readid"},     {Operation::WriteAddress, "write"},
    {Operation::Firmware, "firmware"},
};

} // namespace

std::optional<Operation> OperationByName(std::string_view name) {
    for (const OpName& o : OpNames)
        if (name == o.name) return o.op;
    return std::nullopt;
}

const char* OperationName(Operation op) {
    for (const OpName& o : OpNames)
        if (o.op == op) return o.name;
    return "?";
}

SimProgrammer::SimProgrammer(SimOptions options)
    : options_(std::move(options)), loader_(options_.loader), rng_(options_.seed | 1u) {
    identText_ = loader_ ? "TolvanQV Loader" : "TolvanQV-Zeza " + options_.version;
    packet_.resize(8192);
}

// ---- input ---------------------------------------------------------------------------

void SimProgrammer::Feed(const uint8_t* data, size_t length) {
    if (data == nullptr) return;
    idleMs_ = 0;
    size_t i = 0;
    while (i < length && !silent_ && !closing_) {
        if (mode_ != Mode::Framed) {
            // The trailer of the request that started the transfer is not data.
            if (trailerLeft_ > 0 && data[i] == 0xFF) {
                --trailerLeft_;
                ++i;
                continue;
            }
            trailerLeft_ = 0;
            const size_t take = std::min<size_t>(length - i, rawUnitSize_ - rawFill_);
            HandleRaw(data + i, take);
            i += take;
        } else {
            i += FeedFramed(data + i, length - i);
        }
    }
}

// Only a delimiter changes what the bytes after it mean, so the bytes up to the next one
// are taken in one step: a 4 KiB block costs a search and a copy, not 8,000 calls.
size_t SimProgrammer::FeedFramed(const uint8_t* data, size_t length) {
    const auto* delimiter = static_cast<const uint8_t*>(std::memchr(data, 0xC0, length));
    const size_t before = delimiter != nullptr ? static_cast<size_t>(delimiter - data) : length;
    if (!inFrame_) {
        // The host's trailer and anything else between frames.
        if (delimiter == nullptr) return length;
        inFrame_ = true;
        frame_.assign(1, 0xC0);
        return before + 1;
    }
    // The byte that makes the frame longer than any request is the last one taken:
    // resynchronise on the next delimiter.
    const size_t room = LargestFrame + 1 - std::min(frame_.size(), LargestFrame);
    if (before >= room) {
        frame_.insert(frame_.end(), data, data + room);
        inFrame_ = false;
        return room;
    }
    frame_.insert(frame_.end(), data, data + before);
    if (delimiter == nullptr) return length;
    frame_.push_back(0xC0);
    if (frame_.size() == 2)
        frame_.resize(1); // an empty frame: this delimiter opens the next one
    else
        HandleFrame();
    return before + 1;
}

void SimProgrammer::HandleFrame() {
    size_t len = frame_.size();
    size_t decoded = 0;
    const uint8_t r = DecodeFrame(frame_.data(), len, packet_.data(), packet_.size(), decoded);
    inFrame_ = false;
    if (r == DecodeBad && decoded == 3 && packet_[0] == IdentifyQuery[1] && packet_[1] == IdentifyQuery[2] &&
        packet_[2] == IdentifyQuery[3]) {
        ++requests_;
        if (options_.faults.silenceAfter && requests_ > *options_.faults.silenceAfter) {
            silent_ = true;
            return;
        }
        SendIdent();
        return;
    }
    if (r != DecodeOk || PacketCrc(packet_.data(), 0, static_cast<uint32_t>(decoded - 3)) !=
                             U16(packet_.data() + decoded - 2)) {
        // Out of step with the host, the closing delimiter was an opening one: let it open
        // the next frame, so a lost byte costs one request, not the rest of the session.
        inFrame_ = true;
        frame_.assign(1, 0xC0);
        if (r != DecodeOk || decoded < 10) return;
    }
    HandleRequest(packet_.data(), decoded);
}

void SimProgrammer::HandleRequest(const uint8_t* p, size_t length) {
    ++requests_;
    const Faults& f = options_.faults;
    if (f.silenceAfter && requests_ > *f.silenceAfter) {
        silent_ = true;
        return;
    }
    const uint8_t command = p[header_offset::Command];
    lastCommand_ = command;
    if (command == CmdDownloadEnd || command == CmdBurnEnd) {
        if (!EndRequestTaken(p, length)) return;
        if (command == CmdDownloadEnd && firmwareBlocks_ > 0)
            FinishFirmware();
        else if (command == CmdDownloadEnd)
            JobDownloaded();
        return; // the end requests are not answered
    }
    std::vector<uint8_t> payload;
    uint8_t status;
    if (PacketCrc(p, 0, static_cast<uint32_t>(length - 3)) != U16(p + length - 2)) {
        status = Refuse(p, CrcError, "wrong check value");
    } else if (U16(p + header_offset::PayloadLength) + PacketHeaderSize + PacketCrcSize != length) {
        status = Refuse(p, StPacketData,
                        "PayloadLength " + std::to_string(U16(p + header_offset::PayloadLength)) + " with " +
                            std::to_string(length - PacketHeaderSize - PacketCrcSize) + " payload bytes");
    } else {
        status = Dispatch(p, length, payload);
    }
    if (f.hangupAt == requests_ &&
        (mode_ != Mode::Framed || (command == CmdStreamRead && status == StatusAck)))
        hangupPending_ = true;
    if (f.hangupAt == requests_ && !hangupPending_) {
        // Half of the answer, then the line drops.
        std::vector<uint8_t> packet(p, p + PacketHeaderSize);
        packet.push_back(status);
        std::vector<uint8_t> frame(2 * packet.size() + 7);
        frame.resize(EncodeFrame(packet.data(), packet.size(), frame.data(), frame.size()) / 2);
        Queue(std::move(frame));
        QueueHangup();
        return;
    }
    SendAnswer(p, status, payload, f.badCrcAt == requests_);
    if (command == CmdStreamRead && status == StatusAck && settings_) {
        // The raw data follow the acknowledgement at once: a host may find both in
        // one read.
        const uint32_t bytes = U32(p + PacketHeaderSize + StreamSizeOffset);
        if (hangupPending_) {
            QueueRaw(0, bytes / 2);
            QueueHangup();
            hangupPending_ = false;
        } else {
            QueueRaw(0, bytes);
        }
    }
}

uint8_t SimProgrammer::Dispatch(const uint8_t* p, size_t length, std::vector<uint8_t>& payload) {
    const uint8_t command = p[header_offset::Command];
    const uint16_t argument = U16(p + header_offset::Argument);
    const size_t n = length - PacketHeaderSize - PacketCrcSize;
    const uint8_t* pay = p + PacketHeaderSize;
    if (const std::optional<uint8_t> q = QualifierOf(command, n); q && p[header_offset::Qualifier] != *q)
        return Refuse(p, StPacketData, "qualifier " + Hex(p[header_offset::Qualifier]) + ", not " + Hex(*q));
    auto wrongLength = [&](const char* what) {
        return Refuse(p, StPacketData, std::string(what) + " with " + std::to_string(n) + " payload bytes");
    };
    auto nonZeroArgument = [&] { return Refuse(p, StPacketData, "argument " + Hex(argument) + ", not 0"); };
    switch (command) {
    case CmdConfig: {
        if (n != ConfigPayloadSize) return wrongLength("configuration");
        if (!std::equal(ConfigSignature.begin(), ConfigSignature.end(), pay))
            return Refuse(p, StPacketData, "configuration without its signature");
        uint16_t sum = 0;
        for (size_t i = 0; i < ConfigSumOffset; ++i)
            sum = static_cast<uint16_t>(sum + pay[i]);
        if (PacketCrc(pay, 0, ConfigCrcOffset - 1) != U16(pay + ConfigCrcOffset) ||
            sum != U16(pay + ConfigSumOffset))
            return Refuse(p, StPacketData, "configuration with wrong inner check values");
        if (!AllZero(pay, ConfigReservedOffset, ConfigCrcOffset))
            return Refuse(p, StPacketData, "configuration with its reserved bytes set");
        const uint8_t* block = pay + ConfigSettingsOffset;
        if (const uint8_t r = CheckSettingsBlock(p, block)) return r;
        const Settings s = ParseSettings(block);
        // The argument tells the programmer the large-flash sequences are coming; one that
        // contradicts the chip would set it up for the wrong ones.
        const uint16_t expected = IsLargeFlash(s) ? ConfigArgumentLargeFlash : 0;
        if (argument != expected)
            return Refuse(p, StOtherChip,
                          "configuration argument " + Hex(argument) + ", the chip needs " + Hex(expected));
        const uint8_t* name = pay + ConfigChipNameOffset;
        UseSettings(s, std::string(name, std::find(name, name + ConfigChipNameSize, 0)));
        if (Fails(Operation::Config)) return options_.faults.errorCode;
        ArmAutoDetect(s);
        return StatusAck;
    }
    case CmdStreamDownload: {
        if (n != StreamStartShortSize) return wrongLength("stream download start");
        uint32_t sizeKiB = 0;
        if (const uint8_t r = CheckShortStart(p, sizeKiB)) return r;
        if (Fails(Operation::Download)) return options_.faults.errorCode;
        const uint16_t blocks = U16(pay + stream_start_offset::Blocks);
        if (blocks > 0) {
            mode_ = Mode::StreamDownload;
            rawUnitsLeft_ = rawUnitsTotal_ = blocks;
            rawUnitSize_ = StreamBlockBytes;
            rawFill_ = rawUnitIndex_ = 0;
            rawSum_ = 0;
            streamBlocks_ = 0;
            rawRequest_.assign(p, p + PacketHeaderSize);
            trailerLeft_ = 5;
            if (download_.Capacity() < uint64_t{blocks} * StreamBlockBytes)
                download_.Grow(std::min<uint64_t>(LargestChip, uint64_t{blocks} * StreamBlockBytes));
        }
        return StatusAck;
    }
    case CmdBlockDownload:
        if (n != BlockBytes) return wrongLength("download block");
        if (const uint8_t r = CheckHeldChip(p)) return r;
        if (Fails(Operation::Download)) return options_.faults.errorCode;
        download_.Write(uint64_t{argument} * 1024, pay, BlockBytes, false);
        return StatusAck;
    case CmdChipOp: {
        const bool write = argument == OpWriteAddress;
        if (write ? n < WriteAddressHeader : n != SettingsBlockSize)
            return wrongLength(write ? "write at address" : "chip operation");
        if (const uint8_t r = CheckSettingsBlock(p, pay)) return r;
        if (write) {
            const uint16_t count = U16(pay + WriteAddressCountOffset);
            if (count == 0 || n != WriteAddressHeader + count)
                return Refuse(p, StPacketData,
                              "write at address of " + std::to_string(count) + " bytes with " +
                                  std::to_string(n - WriteAddressHeader) + " data bytes");
        }
        UseSettings(ParseSettings(pay));
        return ChipOp(p, n, payload);
    }
    case CmdReadBlock: {
        if (n != SettingsBlockSize) return wrongLength("read block");
        if (const uint8_t r = CheckSettingsBlock(p, pay)) return r;
        UseSettings(ParseSettings(pay));
        if (Fails(Operation::Read)) return options_.faults.errorCode;
        const uint64_t base = uint64_t{argument} * 1024;
        if (IsPaged(settings_->FamilyCode)) {
            payload.resize(PagedReadBlockPayload);
            for (size_t k = 0; k < 8; ++k) {
                chip_.Read(base + k * 512, payload.data() + k * PagedRecordBytes, 512);
                chip_.Read(SpareBase + uint64_t{argument} * 32 + k * 16,
                           payload.data() + k * PagedRecordBytes + 512, 16);
            }
        } else {
            payload.resize(BlockBytes);
            chip_.Read(base, payload.data(), BlockBytes);
        }
        return 0;
    }
    case CmdProgramBlock: {
        if (n < SettingsBlockSize) return wrongLength("program block");
        if (const uint8_t r = CheckSettingsBlock(p, pay)) return r;
        const Settings s = ParseSettings(pay);
        if (n != (IsPaged(s.FamilyCode) ? PagedProgramBlockPayload : ProgramBlockPayload))
            return wrongLength(IsPaged(s.FamilyCode) ? "program block of 528-byte pages" : "program block");
        UseSettings(s);
        const uint16_t blocks = static_cast<uint16_t>(std::max(1, (s.SizeKiB + 3) / 4));
        if (argument == 0) SendInfo32(PhaseInitial, blocks);
        if (Fails(Operation::Program)) {
            SendInfo(PhaseComplete, options_.faults.errorCode, 0, 0);
            return options_.faults.errorCode;
        }
        const uint64_t base = uint64_t{argument} * 1024;
        if (IsPaged(s.FamilyCode)) {
            for (size_t k = 0; k < 8; ++k) {
                const uint8_t* record = pay + SettingsBlockSize + k * PagedRecordBytes;
                chip_.Write(base + k * 512, record, 512, false);
                chip_.Write(SpareBase + uint64_t{argument} * 32 + k * 16, record + 512, 16, false);
            }
        } else {
            chip_.Write(base, pay + SettingsBlockSize, BlockBytes, IsNorFlash(s.FamilyCode));
        }
        // Progress in KiB, the unit the host's own gauge steps use between packets.
        SendInfo(PhaseProgram, 0, argument, KiBTotal(s.SizeKiB));
        if (argument + 4u >= s.SizeKiB) {
            statusRegs_[0] = s.StatusBytes[0];
            statusRegs_[1] = s.StatusBytes[1];
            SendInfo(PhaseComplete, StatusAck, 0, 0);
        }
        return StatusAck;
    }
    case CmdStreamProgram: {
        uint64_t bytes = 0;
        if (n == StreamStartSize) {
            if (argument != 0) return nonZeroArgument();
            if (const uint8_t r = CheckSettingsBlock(p, pay)) return r;
            const Settings s = ParseSettings(pay);
            if (const uint8_t r = CheckSizeBlock(p, s)) return r;
            UseSettings(s);
            bytes = U32(pay + StreamSizeOffset);
        } else if (n == StreamStartShortSize) {
            // The short form carries no settings: it programs the chip of the last ones.
            // Without any there is nothing it could program: the job was never downloaded.
            if (!settings_)
                return Refuse(p, StatusChipUnmatched, "short stream start before any configuration");
            uint32_t sizeKiB = 0;
            if (const uint8_t r = CheckShortStart(p, sizeKiB)) return r;
            bytes = uint64_t{sizeKiB} * 1024;
        } else {
            return wrongLength("stream programming start");
        }
        if (Fails(Operation::Program)) return options_.faults.errorCode;
        const uint32_t chunks = static_cast<uint32_t>((bytes + StreamChunkBytes - 1) / StreamChunkBytes);
        SendInfo32(PhaseInitial, chunks);
        if (chunks > 0) {
            mode_ = Mode::StreamProgram;
            rawUnitsLeft_ = rawUnitsTotal_ = chunks;
            rawUnitSize_ = StreamChunkBytes;
            rawFill_ = rawUnitIndex_ = 0;
            rawRequest_.assign(p, p + PacketHeaderSize);
            trailerLeft_ = 5;
        }
        return StatusAck;
    }
    case CmdStreamRead: {
        if (n != StreamStartSize) return wrongLength("stream read start");
        if (argument != 0) return nonZeroArgument();
        if (const uint8_t r = CheckSettingsBlock(p, pay)) return r;
        const Settings s = ParseSettings(pay);
        if (const uint8_t r = CheckSizeBlock(p, s)) return r;
        UseSettings(s);
        if (Fails(Operation::Read)) return options_.faults.errorCode;
        return StatusAck;
    }
    case CmdFirmwareBlock:
        if (n != FirmwareBlockPayload) return wrongLength("firmware block");
        if (Fails(Operation::Firmware)) return options_.faults.errorCode;
        return FirmwareBlock(p);
    default:
        return Refuse(p, StUnknown, "unknown request");
    }
}

uint8_t SimProgrammer::ChipOp(const uint8_t* p, size_t n, std::vector<uint8_t>& payload) {
    const uint8_t* pay = p + PacketHeaderSize;
    const Settings& s = *settings_;
    const uint8_t fail = options_.faults.errorCode;
    const uint16_t total = static_cast<uint16_t>(s.SizeKiB);
    switch (U16(p + header_offset::Argument)) {
    case OpWriteAddress: {
        if (Fails(Operation::WriteAddress)) return fail;
        const uint16_t address = U16(pay + WriteAddressAddressOffset);
        chip_.Write(address, pay + WriteAddressHeader, n - WriteAddressHeader, false);
        return StatusAck;
    }
    case OpErase:
        SendInfo32(PhaseInitial, total);
        SendInfo(PhaseErase, 0, 0, total);
        if (Fails(Operation::Erase)) return fail;
        chip_.Erase();
        return StatusAck;
    case OpBlankCheck:
        SendInfo32(PhaseInitial, total);
        SendInfo(PhaseBlankCheck, 0, 0, total);
        if (Fails(Operation::BlankCheck)) return fail;
        return chip_.Blank() ? uint8_t{StatusOk} : uint8_t{StatusNotBlank};
    case OpVerify: {
        SendInfo32(PhaseInitial, total);
        SendInfo(PhaseVerify, 0, 0, total);
        uint8_t result = StatusAck;
        if (Fails(Operation::Verify)) {
            result = fail;
        } else if (chip_.Sum32(s.ChipSize) != s.ChipAcc32) {
            result = StSumError;
        } else if (chip_.Crc16(s.ChipSize) != s.ChipCrc16) {
            result = StVerifyError;
        }
        SendInfo(PhaseComplete, result, 0, 0);
        return result;
    }
    case OpReadId:
        if (Fails(Operation::ReadId)) return fail;
        if (ClassOf(s.FamilyCode) == ChipClass::SpiEeprom) {
            payload.assign(130, 0xFF); // status, one spare byte, the 128-byte identification page
            payload[0] = statusRegs_[0];
            payload[1] = 0;
        } else {
            std::array<uint8_t, 2> id = {s.IdByte1, s.IdByte2};
            // A catalogue row without ID bytes leaves them at zero, which reads as an empty
            // socket; a chip is in this one, so it answers as a common part does.
            if ((id[0] == 0 && id[1] == 0) || (id[0] == 0xFF && id[1] == 0xFF)) id = {0xEF, 0x40};
            id = options_.chipId.value_or(id);
            if (options_.emptySocket) id = {0, 0};
            payload = {id[0], id[1], 0, 0, statusRegs_[0], statusRegs_[1], 0, 0};
        }
        return 0;
    default:
        return Refuse(p, StUnknown, "unknown chip operation " + Hex(U16(p + header_offset::Argument)));
    }
}

void SimProgrammer::UseSettings(const Settings& s, std::optional<std::string> chipName) {
    const uint64_t capacity = std::min<uint64_t>(
        LargestChip, std::max<uint64_t>({uint64_t{s.ChipSize}, uint64_t{s.SizeKiB} * 1024, 1}));
    // Parts of one family that differ only in size share every settings byte but the
    // sizes; the configuration names the part, so a download for another one is another
    // chip in the socket, whatever it has in common with the last.
    const bool sameChip =
        settings_ && SamePart(*settings_, s) && !(chipName && chipName_ && *chipName != *chipName_);
    if (chipName)
        chipName_ = std::move(chipName);
    else if (!sameChip)
        chipName_.reset();
    if (!sameChip) {
        // Another chip type is a new chip in the socket.
        NewChip(capacity);
        download_.Reset(capacity);
    } else {
        // The host trims the sizes to the loaded data; the chip itself does not shrink.
        chip_.Grow(capacity);
        download_.Grow(capacity);
    }
    settings_ = s;
}

// A chip put in the socket: erased, or holding data with the not-blank fault.
void SimProgrammer::NewChip(uint64_t capacity) {
    chip_.Reset(capacity);
    statusRegs_[0] = statusRegs_[1] = 0;
    if (options_.faults.notBlank) {
        const uint8_t dirt[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00};
        chip_.Write(0, dirt, std::min<uint64_t>(sizeof dirt, capacity), false);
    }
}

// ---- firmware upgrade ------------------------------------------------------------------

// A block is taken only in its place: its address, block number and count agree, it
// follows the block before it (block 0 starts afresh), and every word's fourth byte is
// its pair's second entry. Its words are stored descrambled.
uint8_t SimProgrammer::FirmwareBlock(const uint8_t* p) {
    const uint16_t address = U16(p + header_offset::Argument);
    const uint8_t blockNumber = p[header_offset::FirmwareBlockNumber];
    const uint8_t count = p[header_offset::FirmwareBlockCount];
    const uint8_t marker = p[header_offset::FirmwareMarker];
    if (marker != FirmwareBlockMarker)
        return Refuse(p, StPacketData,
                      "firmware block marker " + Hex(marker) + ", not " + Hex(FirmwareBlockMarker));
    const uint32_t expectedAddress = FirmwareStartAddressValue + uint32_t{blockNumber} * FirmwareBlockUnits;
    if (address != expectedAddress)
        return Refuse(p, StPacketData,
                      "firmware block " + std::to_string(blockNumber) + " at address " + Hex(address) +
                          ", not " + Hex(expectedAddress));
    if (blockNumber >= count)
        return Refuse(p, StPacketData,
                      "firmware block " + std::to_string(blockNumber) + " of a count of " +
                          std::to_string(count));
    if (blockNumber != 0 && (blockNumber != firmwareBlocks_ || count != firmwareCount_))
        return Refuse(p, StPacketData,
                      "firmware block " + std::to_string(blockNumber) + " of " + std::to_string(count) +
                          " after " + std::to_string(firmwareBlocks_) + " blocks of " +
                          std::to_string(firmwareCount_));
    const ScramblePair pair = BlockScramblePair(blockNumber);
    const uint8_t* words = p + PacketHeaderSize;
    for (size_t i = 0; i < FirmwareBlockPayload; i += 4)
        if (words[i + 3] != pair.t1)
            return Refuse(p, StPacketData,
                          "firmware block " + std::to_string(blockNumber) + " word " + std::to_string(i / 4) +
                              " scrambled with " + Hex(words[i + 3]) + ", not " + Hex(pair.t1));
    if (blockNumber == 0) {
        // The old firmware is being overwritten: from here on only the loader runs.
        firmware_.clear();
        firmwareCount_ = count;
        loader_ = true;
        identText_ = "TolvanQV Loader";
    }
    for (size_t i = 0; i < FirmwareBlockPayload; i += 4) {
        firmware_.push_back(words[i] ^ pair.t0);
        firmware_.push_back(words[i + 1] ^ pair.t1);
        firmware_.push_back(words[i + 2] ^ pair.t0);
        firmware_.push_back(0);
    }
    firmwareBlocks_ = blockNumber + 1u;
    return StatusAck;
}

// The end request after firmware blocks: the new firmware starts when all its blocks
// came (the count is one more than the blocks when the end address is a whole block
// away) and its own record checks; otherwise the loader keeps waiting.
void SimProgrammer::FinishFirmware() {
    const uint32_t blocks = firmwareBlocks_;
    firmwareBlocks_ = 0;
    if (blocks + 1 < firmwareCount_) {
        ++refusals_;
        Note("firmware of " + std::to_string(blocks) + " blocks, " + std::to_string(firmwareCount_) +
             " announced: the loader keeps waiting");
        return;
    }
    const std::optional<std::string> version = SimFirmwareVersion(firmware_.data(), firmware_.size());
    if (!version) {
        ++refusals_;
        Note("firmware that does not check: the loader keeps waiting");
        return;
    }
    loader_ = false;
    identText_ = "TolvanQV-Zeza " + *version;
}

// ---- strictness ------------------------------------------------------------------------

// An end request gets no answer, so a broken one cannot be refused with a status: an
// answer nobody waits for would reach the host after its next request and pass for that
// request's answer. It is not acted upon (a finished firmware upgrade does not start),
// and the refusal is counted and noted, so the -v log and the tests see it.
bool SimProgrammer::EndRequestTaken(const uint8_t* p, size_t length) {
    std::string why;
    if (length != PacketHeaderSize + EndPayloadLength + PacketCrcSize)
        why = std::to_string(length) + " bytes long";
    else if (PacketCrc(p, 0, static_cast<uint32_t>(length - 3)) != U16(p + length - 2))
        why = "wrong check value";
    else if (!std::equal(EndSignature.begin(), EndSignature.end(), p + header_offset::EndSignatureAt))
        why = "no end signature";
    else if (U16(p + header_offset::PayloadLength) != EndPayloadLength ||
             !AllZero(p, PacketHeaderSize, PacketHeaderSize + EndPayloadLength))
        why = "payload other than 0x00 0x00";
    if (why.empty()) return true;
    ++refusals_;
    Note("request " + std::to_string(requests_) + " (" + Hex(p[header_offset::Command]) +
         "): end request not acted upon: " + why);
    return false;
}

// The settings block of a request: its fixed bytes, and the chip of the request's header.
uint8_t SimProgrammer::CheckSettingsBlock(const uint8_t* p, const uint8_t* block) {
    if (block[settings_offset::Marker] != SettingsMarker)
        return Refuse(p, StPacketData, "settings marker " + Hex(block[settings_offset::Marker]));
    for (size_t at : SettingsZeroOffsets)
        if (block[at] != 0) return Refuse(p, StPacketData, "settings byte " + std::to_string(at) + " set");
    const uint8_t family = block[settings_offset::FamilyCode];
    const uint8_t variant = block[settings_offset::VariantCode];
    const uint8_t headerFamily = p[header_offset::FamilyCode];
    const uint8_t headerVariant = p[header_offset::VariantCode];
    if (headerFamily != family || headerVariant != variant)
        return Refuse(p, StPacketData,
                      "header names chip " + Hex(headerFamily) + "/" + Hex(headerVariant) +
                          ", its settings " + Hex(family) + "/" + Hex(variant));
    return 0;
}

// A request without settings works on the chip of the last settings. Before any have
// come it is taken as it stands: the programmer may still hold a configuration of an
// earlier session, which the simulator cannot know.
uint8_t SimProgrammer::CheckHeldChip(const uint8_t* p) {
    const uint8_t family = p[header_offset::FamilyCode];
    const uint8_t variant = p[header_offset::VariantCode];
    if (!settings_ || (family == settings_->FamilyCode && variant == settings_->VariantCode)) return 0;
    return Refuse(p, StOtherChip,
                  "header names chip " + Hex(family) + "/" + Hex(variant) +
                      ", the programmer is set up for " + Hex(settings_->FamilyCode) + "/" +
                      Hex(settings_->VariantCode));
}

// The 16-byte stream start: block count, zeros, the channel constant, zeros. The count
// must be the one of the last settings' size; sizeKiB receives the whole blocks it
// announces, which is what the raw transfer that follows must bring.
uint8_t SimProgrammer::CheckShortStart(const uint8_t* p, uint32_t& sizeKiB) {
    const uint8_t* pay = p + PacketHeaderSize;
    const uint16_t argument = U16(p + header_offset::Argument);
    if (argument != 0) return Refuse(p, StPacketData, "argument " + Hex(argument) + ", not 0");
    using namespace stream_start_offset;
    const uint16_t constant = U16(pay + Constant);
    if (!AllZero(pay, Blocks + 2, Constant) || !AllZero(pay, Constant + 2, StreamStartShortSize) ||
        (constant != StreamConstantChannel1 && constant != StreamConstantChannel2))
        return Refuse(p, StPacketData, "stream start payload out of its layout");
    if (const uint8_t r = CheckHeldChip(p)) return r;
    const uint16_t count = U16(pay + Blocks);
    if (settings_ && !SizeOfBlockCount(count, settings_->SizeKiB))
        return Refuse(p, StPacketData,
                      "stream start of " + std::to_string(count) + " blocks, the chip's " +
                          std::to_string(settings_->SizeKiB) + " KiB take " +
                          std::to_string(BlockCountOf(settings_->SizeKiB)));
    sizeKiB = count * StreamBlockKiB;
    return 0;
}

// The size block of the 64-byte stream starts: SizeKiB x 1024 of the settings beside it,
// then zeros. The settings carry SizeKiB in 16 bits, so only those are compared.
uint8_t SimProgrammer::CheckSizeBlock(const uint8_t* p, const Settings& s) {
    const uint8_t* pay = p + PacketHeaderSize;
    const uint32_t bytes = U32(pay + StreamSizeOffset);
    if (bytes % 1024 != 0 || static_cast<uint16_t>(bytes / 1024) != s.SizeKiB ||
        !AllZero(pay, StreamSizeOffset + 4, StreamStartSize))
        return Refuse(p, StPacketData,
                      "stream of " + std::to_string(bytes) + " bytes for a chip of " +
                          std::to_string(s.SizeKiB) + " KiB");
    return 0;
}

uint8_t SimProgrammer::Refuse(const uint8_t* p, uint8_t status, const std::string& why) {
    ++refusals_;
    Note("request " + std::to_string(requests_) + " (" + Hex(p[header_offset::Command]) + "): refused with " +
         Hex(status) + ": " + why);
    return status;
}

void SimProgrammer::Note(const std::string& text) {
    notes_.push_back(text);
    if (notes_.size() > NotesKept) notes_.pop_front();
}

std::vector<std::string> SimProgrammer::TakeNotes() {
    std::vector<std::string> out(notes_.begin(), notes_.end());
    notes_.clear();
    return out;
}

void SimProgrammer::HandleRaw(const uint8_t* data, size_t length) {
    const uint64_t at = uint64_t{rawUnitIndex_} * rawUnitSize_ + rawFill_;
    if (mode_ == Mode::StreamDownload) {
        download_.Write(at, data, length, false);
        for (size_t i = 0; i < length; ++i)
            rawSum_ += data[i];
    } else {
        chip_.Write(at, data, length, settings_ && IsNorFlash(settings_->FamilyCode));
    }
    rawFill_ += static_cast<uint32_t>(length);
    if (hangupPending_ && rawUnitIndex_ == 0 && rawFill_ >= rawUnitSize_ / 2) {
        QueueHangup();
        hangupPending_ = false;
        return;
    }
    if (rawFill_ < rawUnitSize_) return;
    // A whole block or chunk has arrived.
    const uint32_t index = rawUnitIndex_++;
    rawFill_ = 0;
    --rawUnitsLeft_;
    if (mode_ == Mode::StreamDownload) {
        ++streamBlocks_;
        std::vector<uint8_t> sum;
        Put32(sum, streamBlocks_ == options_.faults.badSumAt ? rawSum_ ^ 0x00010000u : rawSum_);
        rawSum_ = 0;
        SendAnswer(rawRequest_.data(), 0, sum, false);
    } else {
        ++chunksTaken_;
        SendInfo(PhaseProgram, 0, static_cast<uint16_t>(std::min<uint32_t>(index * StreamChunkKiB, 0xFFFF)),
                 KiBTotal(settings_ ? settings_->SizeKiB : rawUnitsTotal_ * StreamChunkKiB));
        if (rawUnitsLeft_ == 0) {
            if (settings_) {
                statusRegs_[0] = settings_->StatusBytes[0];
                statusRegs_[1] = settings_->StatusBytes[1];
            }
            SendInfo(PhaseComplete, StatusAck, 0, 0);
        }
    }
    if (rawUnitsLeft_ == 0) mode_ = Mode::Framed;
}

void SimProgrammer::LinkReset() {
    inFrame_ = false;
    frame_.clear();
    mode_ = Mode::Framed;
    hangupPending_ = false;
    out_.clear();
    jobReady_ = false; // its reports would have nobody to go to
}

void SimProgrammer::Elapse(uint32_t milliseconds) {
    clockMs_ += milliseconds;
    AutoDetectElapse(milliseconds);
    if (mode_ == Mode::Framed) return;
    idleMs_ += milliseconds;
    if (idleMs_ >= StallMs) {
        mode_ = Mode::Framed;
        idleMs_ = 0;
    }
}

// ---- output --------------------------------------------------------------------------

void SimProgrammer::SendIdent() {
    std::vector<uint8_t> packet(IdentifyQuery.begin() + 1, IdentifyQuery.begin() + 1 + IdentSignatureSize);
    const size_t textLength = std::min<size_t>(identText_.size(), 256);
    packet.push_back(static_cast<uint8_t>(textLength - 1));
    packet.resize(IdentTextOffset, 0);
    packet.insert(packet.end(), identText_.begin(), identText_.begin() + static_cast<long>(textLength));
    if (options_.faults.hangupAt == requests_) {
        std::vector<uint8_t> frame(2 * packet.size() + 7);
        frame.resize(EncodeFrame(packet.data(), packet.size(), frame.data(), frame.size()) / 2);
        Queue(std::move(frame));
        QueueHangup();
        return;
    }
    // The reply carries no check value; the wrong-value fault spoils its signature.
    if (options_.faults.badCrcAt == requests_) packet[IdentSignatureSize - 1] ^= 0x01;
    SendFrame(packet);
}

void SimProgrammer::SendInfo(ProgressPhase phase, uint8_t result, uint16_t current, uint16_t total) {
    std::vector<uint8_t> p = {CmdInfo,
                              phase,
                              result,
                              static_cast<uint8_t>(current),
                              static_cast<uint8_t>(current >> 8),
                              static_cast<uint8_t>(total),
                              static_cast<uint8_t>(total >> 8)};
    unsigned sum = 0;
    for (uint8_t b : p)
        sum += b;
    p.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    SendFrame(p);
}

void SimProgrammer::SendInfo32(ProgressPhase phase, uint32_t value) {
    SendInfo(phase, 0, static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16));
}

void SimProgrammer::SendAnswer(const uint8_t* request, uint8_t status, const std::vector<uint8_t>& payload,
                               bool corrupt) {
    std::vector<uint8_t> p(request, request + PacketHeaderSize);
    const std::vector<uint8_t> statusOnly = {status};
    const std::vector<uint8_t>& body = payload.empty() ? statusOnly : payload;
    PutU16(p.data() + header_offset::PayloadLength, static_cast<uint32_t>(body.size()));
    p.insert(p.end(), body.begin(), body.end());
    const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(crc));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    SendFrame(p, corrupt);
}

void SimProgrammer::SendFrame(const std::vector<uint8_t>& packet, bool corrupt) {
    std::vector<uint8_t> p = packet;
    if (corrupt) p.back() ^= 0x5A;
    if (options_.faults.noise) {
        // Line noise between frames: never a delimiter, so it cannot open a frame.
        std::vector<uint8_t> noise(3 + rng_ % 6);
        for (auto& b : noise) {
            rng_ = rng_ * 1103515245u + 12345u;
            b = static_cast<uint8_t>(rng_ >> 16);
            if (b == 0xC0) b = 0x3C;
        }
        Queue(std::move(noise));
    }
    std::vector<uint8_t> frame(2 * p.size() + 7);
    const size_t n = EncodeFrame(p.data(), p.size(), frame.data(), frame.size());
    frame.resize(n - 5); // the programmer sends no trailer
    Queue(std::move(frame));
}

void SimProgrammer::Queue(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    Segment s;
    s.releaseMs = clockMs_ + options_.answerDelayMs;
    s.bytes = std::move(bytes);
    out_.push_back(std::move(s));
}

void SimProgrammer::QueueRaw(uint64_t from, uint64_t count) {
    if (count == 0) return;
    Segment s;
    s.releaseMs = clockMs_ + options_.answerDelayMs;
    s.rawFrom = from;
    s.rawLeft = count;
    out_.push_back(std::move(s));
}

void SimProgrammer::QueueHangup() {
    closing_ = true;
    Segment s;
    s.releaseMs = clockMs_ + options_.answerDelayMs;
    s.hangup = true;
    out_.push_back(std::move(s));
}

size_t SimProgrammer::ReadOutput(uint8_t* out, size_t capacity) {
    size_t done = 0;
    while (done < capacity && !out_.empty() && !hungUp_) {
        Segment& s = out_.front();
        if (s.releaseMs > clockMs_) break;
        if (s.hangup) {
            hungUp_ = true;
            out_.clear();
            break;
        }
        if (s.rawLeft > 0) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(s.rawLeft, capacity - done));
            chip_.Read(s.rawFrom, out + done, take);
            s.rawFrom += take;
            s.rawLeft -= take;
            done += take;
            if (s.rawLeft == 0) out_.pop_front();
            continue;
        }
        const size_t take = std::min(s.bytes.size() - s.pos, capacity - done);
        std::memcpy(out + done, s.bytes.data() + s.pos, take);
        s.pos += take;
        done += take;
        if (s.pos == s.bytes.size()) out_.pop_front();
    }
    return done;
}

std::vector<uint8_t> SimProgrammer::TakeOutput() {
    std::vector<uint8_t> all(static_cast<size_t>(PendingOutput()));
    all.resize(ReadOutput(all.data(), all.size()));
    // A hang-up marker right at the end is reached only by reading on.
    if (!out_.empty() && out_.front().hangup) {
        uint8_t dummy;
        ReadOutput(&dummy, 1);
    }
    return all;
}

std::optional<uint32_t> SimProgrammer::MsUntilRelease() const {
    if (out_.empty() || out_.front().releaseMs <= clockMs_) return std::nullopt;
    return static_cast<uint32_t>(out_.front().releaseMs - clockMs_);
}

uint64_t SimProgrammer::PendingOutput() const {
    uint64_t n = 0;
    for (const Segment& s : out_) {
        if (s.hangup || s.releaseMs > clockMs_) break;
        n += s.rawLeft + (s.bytes.size() - s.pos);
    }
    return n;
}

} // namespace tqv::sim
