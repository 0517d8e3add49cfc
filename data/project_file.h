#pragma once
// The byte level of project files (".BNP"): scrambled strings, random filler, the data
// pairs under a two-byte key, and a reader that stops cleanly at the end of a damaged
// file. What goes where in the file, and which record each value comes from, is the
// business of the project commands (app/project).

#include "core/edition.h"
#include "core/seams.h"
#include "data/data_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv {

inline constexpr uint8_t ProjectSignature0 = 0xA5;
inline constexpr uint8_t ProjectSignature1 = 0x5A;
inline constexpr std::string_view ProjectMagic = "TolvanPJV1-QV";
inline constexpr std::string_view ProjectSnFiller = "0x00000000";
inline constexpr std::string_view ProjectDataMark = "MAINFL";
inline constexpr size_t ProjectSettingsBlockSize = 173;
inline constexpr size_t ProjectTrailerSize = 1024;
inline constexpr size_t ProjectStringMaxLength = 0xFFFF;

// The string key is (low byte of the length XOR this) with bit 7 set. Any value would
// do; once files exist it must never change.
inline constexpr uint8_t ProjectStringMask = 0x6B;
// A drawn data key byte of 0 would leave the data in the clear; these stand in for it.
inline constexpr uint8_t ProjectKey0Substitute = 0x5D;
inline constexpr uint8_t ProjectKey1Substitute = 0xA3;

// Two bytes that live only in project files: the first is cleared at start-up, the
// second is never set elsewhere.
struct ProjectReserved {
    uint8_t ProjectReserved1 = 0;
    uint8_t ProjectReserved2 = 0;
};

uint8_t ProjectStringKey(size_t length);
// Uniform over 0..254: filler never holds 0xFF.
uint8_t RandomFillerByte(RandomSource& random);

struct DataKey {
    uint8_t K0;
    uint8_t K1;
};
DataKey DrawDataKey(RandomSource& random);

// The number of data pairs for the range start..end: floor((end - start) / 2) - start + 1,
// or 0 when that is not positive. Pair i holds buffer bytes 2 * start + 2i and the one
// after it.
uint64_t ProjectPairCount(uint32_t start, uint32_t end);
// Whether the range and every byte its pairs cover lie inside DataBuffer.
bool ProjectRangeFits(uint32_t start, uint32_t end);

// Builds a project file in memory, in the order it is written. A 128 MiB job makes a
// buffer of that size for every save; it is mapped on huge pages where the system has
// them, because faulting in 34,000 small pages cost more than writing the file.
class ProjectWriter {
public:
    // edition: the language of the error a too long text gives. capacity: the size the
    // file will have, when known; the buffer grows past it if need be.
    ProjectWriter(RandomSource& random, Edition edition, size_t capacity = 0);
    ~ProjectWriter();
    ProjectWriter(const ProjectWriter&) = delete;
    ProjectWriter& operator=(const ProjectWriter&) = delete;

    void U8(uint8_t v) { *Extend(1) = v; }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void Zeros(size_t n);
    void Random(size_t n);
    void Bytes(const uint8_t* p, size_t n);
    // The pairs of start..end from buffer, each byte XORed with its key byte. The range
    // must fit (ProjectRangeFits).
    void DataPairs(const DataBuffer& buffer, uint32_t start, uint32_t end, DataKey key);

    Edition edition() const { return edition_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    std::vector<uint8_t> Copy() const { return {bytes_, bytes_ + size_}; }

private:
    uint8_t* Extend(size_t n); // n more bytes at the end, to be written by the caller
    void Reserve(size_t capacity);

    RandomSource& random_;
    Edition edition_;
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// u16 length, the characters XORed with the string key, a 0. Throws CommandError for a
// text of more than ProjectStringMaxLength bytes, which the length field cannot hold.
void WriteProjectString(ProjectWriter& out, std::string_view text);
// The bytes a project string takes (length + 3).
size_t ProjectStringSize(std::string_view text);

// Where a project file's bytes come from: a file, or memory for tests and fuzzing.
class ProjectSource {
public:
    virtual ~ProjectSource() = default;
    // Up to n bytes into dst; 0 at the end. Throws FileError when reading fails.
    virtual size_t Read(uint8_t* dst, size_t n) = 0;
    // How many bytes are still to come, where the source can tell.
    virtual std::optional<uint64_t> Left() const { return std::nullopt; }
};

// An open project file; closed when this goes, on every path.
class ProjectFileSource : public ProjectSource {
public:
    explicit ProjectFileSource(const std::string& path); // throws FileError
    ~ProjectFileSource() override;
    ProjectFileSource(const ProjectFileSource&) = delete;
    ProjectFileSource& operator=(const ProjectFileSource&) = delete;
    size_t Read(uint8_t* dst, size_t n) override;
    std::optional<uint64_t> Left() const override;

private:
    std::string path_;
    int fd_ = -1;
};

class ProjectMemorySource : public ProjectSource {
public:
    ProjectMemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    size_t Read(uint8_t* dst, size_t n) override;
    std::optional<uint64_t> Left() const override { return left_; }

private:
    const uint8_t* data_;
    size_t left_;
};

// Reads a project file strictly in sequence. A read past the end throws FileError with
// a message that names the file (name): nothing after the end is ever made up.
class ProjectReader {
public:
    ProjectReader(ProjectSource& source, std::string name, Edition edition);
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    void Skip(size_t n);
    // Up to n bytes straight into dst (large reads bypass the reader's own buffer);
    // fewer only at the end of the file.
    size_t Read(uint8_t* dst, size_t n);
    [[noreturn]] void FailShort() const;
    const std::string& name() const { return name_; }
    // The bytes still to be read, where the source can tell.
    std::optional<uint64_t> Left() const;

private:
    bool Fill();
    void Need(uint8_t* dst, size_t n);

    ProjectSource& source_;
    std::string name_;
    Edition edition_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

std::string ReadProjectString(ProjectReader& in);
// Reads the pairs of start..end into buffer, unscrambling them; the range must fit
// (ProjectRangeFits). At a short file the bytes that did arrive stay in the buffer
// and the reader's error is thrown.
void ReadDataPairs(ProjectReader& in, DataBuffer& buffer, uint32_t start, uint32_t end, DataKey key);

} // namespace tqv
