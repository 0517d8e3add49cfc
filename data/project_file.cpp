/*
 * Turns numbers, strings and data ranges into project file bytes and back. Saving appends
 * everything through ProjectWriter::Extend to one growing memory mapping; loading pulls bytes from
 * a ProjectSource through the buffer of ProjectReader. The two directions must change together:
 * both put the low byte of a number first, take the string key from ProjectStringKey and size a
 * range with ProjectPairCount. The data key is an argument on both sides, so ReadDataPairs needs
 * the key that DataPairs was given.
 */
#include "data/project_file.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqv {

namespace {

constexpr size_t ReaderBufferSize = size_t{64} * 1024;

// The key bytes repeated over a word, K0 on even addresses, for XORing eight bytes at
// a time; start is even, so word boundaries keep the pattern.
uint64_t KeyWord(DataKey key) {
    // Key bytes 5D and A3 give 0xA35DA35DA35DA35D; K0 sits in the lowest byte, which a
    // little-endian machine stores first.
    uint64_t w = 0;
    for (int i = 0; i < 8; i += 2)
        w |= (uint64_t{key.K0} << (8 * i)) | (uint64_t{key.K1} << (8 * (i + 1)));
    return w;
}

// dst may equal src, as in ReadDataPairs: each word is loaded whole before it is stored.
void XorPairs(uint8_t* dst, const uint8_t* src, size_t n, DataKey key) {
    const uint64_t k = KeyWord(key);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        w ^= k;
        std::memcpy(dst + i, &w, 8);
    }
    // i is a multiple of 8 here, so its parity still picks the right key byte. After a short read
    // n may be odd.
    for (; i < n; ++i)
        dst[i] = src[i] ^ (i % 2 == 0 ? key.K0 : key.K1);
}

} // namespace

// Length 5 gives (0x05 ^ 0x6B) | 0x80 = 0xEE. Bit 7 keeps the key from being 0, which would leave
// the text readable.
uint8_t ProjectStringKey(size_t length) {
    return static_cast<uint8_t>(((length & 0xFF) ^ ProjectStringMask) | 0x80);
}

uint8_t RandomFillerByte(RandomSource& random) {
    // Rejection keeps the 255 values equally likely.
    constexpr uint32_t Limit = 0xFFFFFFFFu - 0xFFFFFFFFu % 255; // a multiple of 255
    // 0xFFFFFFFF is itself a multiple of 255, so Limit equals it and that single value is redrawn.
    for (;;) {
        const uint32_t r = random.Next();
        if (r < Limit) return static_cast<uint8_t>(r % 255);
    }
}

DataKey DrawDataKey(RandomSource& random) {
    DataKey key{RandomFillerByte(random), RandomFillerByte(random)};
    if (key.K0 == 0) key.K0 = ProjectKey0Substitute;
    if (key.K1 == 0) key.K1 = ProjectKey1Substitute;
    return key;
}

uint64_t ProjectPairCount(uint32_t start, uint32_t end) {
    // Widened to signed 64 bits so that an end below start gives a negative difference instead of
    // wrapping.
    const int64_t s = start;
    const int64_t e = end;
    // Floor division: the difference may be negative.
    const int64_t d = e - s;
    // For 4..15, d is 11, half 5 and the count 5 - 4 + 1 = 2, buffer bytes 8 to 11. For d = -5
    // this gives -3, where plain division would give -2.
    const int64_t half = d >= 0 ? d / 2 : -((-d + 1) / 2);
    const int64_t p = half - s + 1;
    return p > 0 ? static_cast<uint64_t>(p) : 0;
}

bool ProjectRangeFits(uint32_t start, uint32_t end) {
    if (end >= DataBufferSize) return false;
    const uint64_t pairs = ProjectPairCount(start, end);
    // One past the last byte covered: for 4..15 it is 8 + 4 = 12.
    const uint64_t pastLast = 2 * static_cast<uint64_t>(start) + 2 * pairs;
    return pairs == 0 || pastLast <= DataBufferSize;
}

ProjectWriter::ProjectWriter(RandomSource& random, Edition edition, size_t capacity)
    : random_(random), edition_(edition) {
    // The minimum keeps the size above zero: mmap refuses an empty mapping, and doubling 0 would
    // not grow.
    Reserve(std::max(capacity, size_t{4096}));
}

ProjectWriter::~ProjectWriter() {
    if (bytes_) ::munmap(bytes_, capacity_);
}

// Moves the contents to a new mapping, so pointers from data() or Extend go stale. The old mapping
// is released only after the copy; if mmap fails, the writer is unchanged.
void ProjectWriter::Reserve(size_t capacity) {
    constexpr size_t Huge = size_t{2} << 20;
    capacity = (capacity + Huge - 1) / Huge * Huge; // whole huge pages
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, capacity, MADV_HUGEPAGE); // a hint: without huge pages it works all the same
    auto* fresh = static_cast<uint8_t*>(p);
    if (bytes_) {
        std::memcpy(fresh, bytes_, size_);
        ::munmap(bytes_, capacity_);
    }
    bytes_ = fresh;
    capacity_ = capacity;
}

uint8_t* ProjectWriter::Extend(size_t n) {
    // size_ never exceeds capacity_, so the subtraction cannot wrap. Doubling keeps the number of
    // copies small when many small values are appended.
    if (n > capacity_ - size_) Reserve(std::max(2 * capacity_, size_ + n));
    uint8_t* at = bytes_ + size_;
    size_ += n;
    return at;
}

void ProjectWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ProjectWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void ProjectWriter::Zeros(size_t n) {
    std::memset(Extend(n), 0, n);
}

void ProjectWriter::Bytes(const uint8_t* p, size_t n) {
    // p must not point into this writer's own bytes, since Extend may unmap them before the copy.
    // With n at 0, p may be null.
    if (n > 0) std::memcpy(Extend(n), p, n);
}

void ProjectWriter::Random(size_t n) {
    for (size_t i = 0; i < n; ++i)
        U8(RandomFillerByte(random_));
}

void ProjectWriter::DataPairs(const DataBuffer& buffer, uint32_t start, uint32_t end, DataKey key) {
    // Checked before Extend, so a refused range adds nothing to the file.
    if (!ProjectRangeFits(start, end)) throw std::logic_error("project range outside the buffer");
    const size_t n = static_cast<size_t>(2 * ProjectPairCount(start, end));
    XorPairs(Extend(n), buffer.data() + 2 * size_t{start}, n, key);
}

size_t ProjectStringSize(std::string_view text) {
    return text.size() + 3;
}

void WriteProjectString(ProjectWriter& out, std::string_view text) {
    if (text.size() > ProjectStringMaxLength)
        throw CommandError(Fmt(msg::ProjectTextTooLong(out.edition()), static_cast<uint32_t>(text.size())));
    const uint8_t key = ProjectStringKey(text.size());
    out.U16(static_cast<uint16_t>(text.size()));
    for (char c : text)
        out.U8(static_cast<uint8_t>(c) ^ key);
    // The terminator is written plain, not XORed with the key.
    out.U8(0);
}

ProjectFileSource::ProjectFileSource(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The destructor does not run after this throw, but there is no descriptor to close either.
    if (fd_ < 0) throw FileError(Fmt(msg::CannotOpenFile.en, path.c_str(), std::strerror(errno)));
}

ProjectFileSource::~ProjectFileSource() {
    if (fd_ >= 0) ::close(fd_);
}

size_t ProjectFileSource::Read(uint8_t* dst, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, dst, n);
        if (got >= 0) return static_cast<size_t>(got);
        // A signal that interrupts the read before any data arrives only causes another try.
        if (errno != EINTR) throw FileError(Fmt(msg::CannotReadFile.en, path_.c_str(), std::strerror(errno)));
    }
}

std::optional<uint64_t> ProjectFileSource::Left() const {
    struct stat info {};
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // A pipe cannot seek and a device has no useful size, so neither gives an answer.
    if (at < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_size > at ? static_cast<uint64_t>(info.st_size - at) : 0;
}

size_t ProjectMemorySource::Read(uint8_t* dst, size_t n) {
    const size_t k = std::min(n, left_);
    if (k > 0) std::memcpy(dst, data_, k);
    data_ += k;
    left_ -= k;
    return k;
}

ProjectReader::ProjectReader(ProjectSource& source, std::string name, Edition edition)
    : source_(source), name_(std::move(name)), edition_(edition), buf_(new uint8_t[ReaderBufferSize]) {}

std::optional<uint64_t> ProjectReader::Left() const {
    const std::optional<uint64_t> source = source_.Left();
    if (!source) return std::nullopt;
    // The source is ahead of the caller by what is still buffered: after U16 on a 100000-byte file
    // with a full first buffer, 34464 + 65534 = 99998.
    return *source + (end_ - pos_);
}

void ProjectReader::FailShort() const {
    throw FileError(Fmt(msg::ProjectFileShort(edition_), name_.c_str()));
}

// Overwrites the buffer, so it may be called only once everything in it has been consumed.
bool ProjectReader::Fill() {
    pos_ = 0;
    end_ = source_.Read(buf_.get(), ReaderBufferSize);
    return end_ > 0;
}

void ProjectReader::Need(uint8_t* dst, size_t n) {
    if (Read(dst, n) != n) FailShort();
}

size_t ProjectReader::Read(uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        // Buffered bytes go first, or a direct read would overtake them and break the file's
        // order.
        if (pos_ < end_) {
            const size_t k = std::min(n - done, end_ - pos_);
            std::memcpy(dst + done, buf_.get() + pos_, k);
            pos_ += k;
            done += k;
        } else if (n - done >= ReaderBufferSize) {
            // Bulk data goes straight to its place: no second copy.
            const size_t k = source_.Read(dst + done, n - done);
            if (k == 0) break;
            done += k;
        } else if (!Fill()) {
            break;
        }
    }
    return done;
}

uint8_t ProjectReader::U8() {
    uint8_t b;
    Need(&b, 1);
    return b;
}

uint16_t ProjectReader::U16() {
    uint8_t b[2];
    Need(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t ProjectReader::U32() {
    uint8_t b[4];
    Need(b, 4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// Reads and discards instead of seeking, so it works on any source and notices a file that ends
// early.
void ProjectReader::Skip(size_t n) {
    uint8_t scratch[256];
    while (n > 0) {
        const size_t k = std::min(n, sizeof scratch);
        Need(scratch, k);
        n -= k;
    }
}

std::string ReadProjectString(ProjectReader& in) {
    const uint16_t length = in.U16();
    std::string text(length, '\0');
    if (in.Read(reinterpret_cast<uint8_t*>(text.data()), length) != length) in.FailShort();
    const uint8_t key = ProjectStringKey(length);
    for (char& c : text)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
    in.Skip(1); // the terminating 0; its value is not checked
    return text;
}

void ReadDataPairs(ProjectReader& in, DataBuffer& buffer, uint32_t start, uint32_t end, DataKey key) {
    if (!ProjectRangeFits(start, end)) throw std::logic_error("project range outside the buffer");
    const size_t n = static_cast<size_t>(2 * ProjectPairCount(start, end));
    uint8_t* dst = buffer.data() + 2 * size_t{start};
    const size_t got = in.Read(dst, n);
    // Unscrambles just the bytes that arrived, and before FailShort throws, so a damaged file
    // still leaves readable data in the buffer.
    XorPairs(dst, dst, got, key);
    if (got != n) in.FailShort();
}

} // namespace tqv
