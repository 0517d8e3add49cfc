#include "data/data_files.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/checksum.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace tqv {

namespace {

constexpr std::array<uint8_t, 256> MakeDigitTable() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        int v = c - 48;
        if (c >= 'A' && c <= 'Z') v = c - 55;
        if (c >= 'a' && c <= 'z') v = c - 87;
        t[static_cast<size_t>(c)] = static_cast<uint8_t>(v & 0xFF);
    }
    return t;
}
constexpr std::array<uint8_t, 256> DigitTable = MakeDigitTable();

inline uint8_t Digit(char c) {
    return DigitTable[static_cast<uint8_t>(c)];
}
inline uint8_t Pair(const char* p) {
    return static_cast<uint8_t>((Digit(p[0]) << 4) + Digit(p[1]));
}

// Lines end at CR, LF or CR LF, as the text files of the tools that make these
// formats do. The splitter is fed in chunks; fn returns false to stop reading.
// The first line end ('\r' or '\n') in [p, end), or null: one pass over the bytes where a
// search for each would take two.
inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__x86_64__) || defined(__i386__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, cr)));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r') return p;
    return nullptr;
}

class LineSplitter {
public:
    template <class Fn> bool Feed(const char* data, size_t size, Fn&& fn) {
        size_t pos = 0;
        if (pendingCr_ && size > 0) {
            pendingCr_ = false;
            if (data[0] == '\n') pos = 1;
        }
        while (pos < size) {
            const char* p = data + pos;
            const size_t rest = size - pos;
            const char* stop = FindLineEnd(p, p + rest);
            if (!stop) {
                carry_.append(p, rest);
                return true;
            }
            const size_t len = static_cast<size_t>(stop - p);
            bool go;
            if (carry_.empty()) {
                go = fn(std::string_view(p, len));
            } else {
                carry_.append(p, len);
                go = fn(std::string_view(carry_));
                carry_.clear();
            }
            if (!go) return false;
            pos += len + 1;
            if (*stop == '\r') {
                if (pos < size) {
                    if (data[pos] == '\n') ++pos;
                } else {
                    pendingCr_ = true;
                }
            }
        }
        return true;
    }
    template <class Fn> void Finish(Fn&& fn) {
        if (!carry_.empty()) fn(std::string_view(carry_));
        carry_.clear();
    }

private:
    std::string carry_;
    bool pendingCr_ = false;
};

template <class Fn> void ForEachLine(std::string_view text, Fn&& fn) {
    LineSplitter s;
    if (s.Feed(text.data(), text.size(), fn)) s.Finish(fn);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) throw FileError(Fmt(msg::CannotOpenFile.en, path.c_str(), std::strerror(errno)));
    return f;
}

template <class Fn> void ForEachFileLine(const std::string& path, Fn&& fn) {
    FilePtr f = OpenForReading(path);
    constexpr size_t Chunk = 1 << 20;
    // Not zeroed: fread fills what is used, and a small file then touches only the pages
    // it fills instead of a whole megabyte per load.
    struct alignas(4096) Page {
        char bytes[4096];
    };
    const std::unique_ptr<Page[]> pages(new Page[Chunk / sizeof(Page)]);
    char* const chunk = pages[0].bytes;
    LineSplitter s;
    for (;;) {
        const size_t n = std::fread(chunk, 1, Chunk, f.get());
        if (n > 0 && !s.Feed(chunk, n, fn)) return;
        if (n < Chunk) {
            if (std::ferror(f.get()))
                throw FileError(Fmt(msg::CannotReadFile.en, path.c_str(), std::strerror(errno)));
            break;
        }
    }
    s.Finish(fn);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen characters to eight bytes with the same digit rule as Digit(): c - 48, less
// 7 more for "A"-"Z" and 39 more for "a"-"z", modulo 256.
inline __m128i DecodeDigits16(const char* p) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('Z' + 1)));
    const __m128i lower =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('z' + 1)));
    __m128i v = _mm_sub_epi8(c, _mm_set1_epi8(48));
    v = _mm_sub_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(7)));
    v = _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(39)));
    // Each 16-bit lane holds (high digit, low digit); the byte is 16 * high + low.
    const __m128i hi = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4);
    const __m128i lo = _mm_srli_epi16(v, 8);
    return _mm_and_si128(_mm_add_epi16(hi, lo), _mm_set1_epi16(0x00FF));
}
#endif

// Converts count pairs at p into dst; returns their sum.
inline uint32_t DecodePairs(const char* p, uint32_t count, uint8_t* dst) {
    uint32_t acc = 0;
    size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_packus_epi16(DecodeDigits16(p + 2 * i), DecodeDigits16(p + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
        const __m128i sad = _mm_sad_epu8(bytes, _mm_setzero_si128());
        acc += static_cast<uint32_t>(_mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t b = Pair(p + 2 * i);
        dst[i] = b;
        acc += b;
    }
    return acc;
}

// Adds the bytes to the running sums and stores them; the caller has checked the range.
inline void StorePairs(const char* p, uint32_t count, uint8_t* dst, uint32_t& accSum, uint32_t& lineSum) {
    const uint32_t acc = DecodePairs(p, count, dst);
    accSum += acc;
    lineSum += acc;
}

const Message& StopReason(RecordResult r) {
    switch (r) {
    case RecordResult::Accepted:
    case RecordResult::NoStartMark:
        return msg::StopNoStartMark;
    case RecordResult::AddressField:
        return msg::StopAddressField;
    case RecordResult::Checksum:
        return msg::StopChecksum;
    case RecordResult::RecordType:
        return msg::StopRecordType;
    case RecordResult::OutsideBuffer:
        return msg::StopOutsideBuffer;
    case RecordResult::NotHexDigit:
        return msg::StopNotHexDigit;
    case RecordResult::AddressTooWide:
        return msg::StopAddressTooWide;
    }
    return msg::StopNoStartMark;
}

// A load problem goes to the log, where it stays with the load's other lines, and to
// the operator at once.
void Tell(const Env& env, const std::string& text) {
    env.log.WriteInfo(text);
    env.Info(text);
}

} // namespace

uint8_t HexDigitValue(char ch) {
    return Digit(ch);
}
uint8_t HexByteValue(char hi, char lo) {
    const char p[2] = {hi, lo};
    return Pair(p);
}

RecordResult ParseIntelHexRecord(std::string_view line, DataBuffer& buffer, uint32_t& base, uint32_t& end,
                                 uint32_t& start, uint32_t& accSum, DataTally* tally) {
    if (line.empty() || line[0] != ':') return RecordResult::NoStartMark;
    // A line cut short cannot hold the fields it announces: it is treated as a record
    // whose checksum does not match, so the load stops there as for any bad line.
    if (line.size() < 9) return RecordResult::Checksum;
    const char* s = line.data();
    const uint32_t count = Pair(s + 1);
    const uint8_t hi = Pair(s + 3);
    const uint8_t lo = Pair(s + 5);
    const uint8_t type = Pair(s + 7);
    uint32_t sum = count + hi + lo + type;
    switch (type) {
    case 2:
    case 4: {
        if (hi != 0 || lo != 0) return RecordResult::AddressField;
        if (line.size() < 15) return RecordResult::Checksum;
        const uint8_t v1 = Pair(s + 9);
        const uint8_t v2 = Pair(s + 11);
        sum += v1 + v2 + Pair(s + 13);
        const uint32_t v = (uint32_t{v1} << 8) | v2;
        base = type == 2 ? v * 16 : v * 65536;
        return (sum & 0xFF) ? RecordResult::Checksum : RecordResult::Accepted;
    }
    case 0: {
        if (line.size() < 11 + 2 * size_t{count}) return RecordResult::Checksum;
        const uint32_t a = base + ((uint32_t{hi} << 8) | lo);
        if (uint64_t{a} + count > DataBuffer::size()) return RecordResult::OutsideBuffer;
        if (a < start) start = a;
        if (a + count > end) end = a + count - 1;
        StorePairs(s + 9, count, buffer.data() + a, accSum, sum);
        if (tally) tally->Add(a, count);
        sum += Pair(s + 9 + 2 * size_t{count});
        return (sum & 0xFF) ? RecordResult::Checksum : RecordResult::Accepted;
    }
    case 1:
    case 3:
    case 5:
        return RecordResult::Accepted;
    default:
        return RecordResult::RecordType;
    }
}

RecordResult ParseSRecord(std::string_view line, DataBuffer& buffer, uint32_t& end, uint32_t& start,
                          uint32_t& accSum, DataTally* tally) {
    if (line.empty() || line[0] != 'S') return RecordResult::NoStartMark;
    if (line.size() < 4) return RecordResult::Checksum;
    const char* s = line.data();
    uint32_t addrLen = 0;
    bool data = false;
    switch (s[1]) {
    case '0':
        addrLen = 2;
        break;
    case '1':
        addrLen = 2;
        data = true;
        break;
    case '2':
        addrLen = 3;
        data = true;
        break;
    case '3':
        addrLen = 4;
        data = true;
        break;
    case '5':
        addrLen = 2;
        break;
    case '6':
        addrLen = 3;
        break;
    case '7':
        addrLen = 4;
        break;
    case '8':
        addrLen = 3;
        break;
    case '9':
        addrLen = 2;
        break;
    default:
        return RecordResult::RecordType;
    }
    const uint32_t count = Pair(s + 2); // address, data and checksum bytes
    if (count < addrLen + 1 || line.size() < 4 + 2 * size_t{count}) return RecordResult::Checksum;
    uint32_t sum = count;
    uint32_t a = 0;
    for (size_t i = 0; i < addrLen; ++i) {
        const uint8_t b = Pair(s + 4 + 2 * i);
        a = (a << 8) | b;
        sum += b;
    }
    const uint32_t n = count - addrLen - 1;
    const char* d = s + 4 + 2 * size_t{addrLen};
    // The checksum is checked before anything is stored: unlike the HEX records of the
    // older reader, a damaged S-record line leaves the buffer as it was.
    uint32_t check = sum;
    for (size_t i = 0; i <= n; ++i)
        check += Pair(d + 2 * i);
    if ((check & 0xFF) != 0xFF) return RecordResult::Checksum;
    if (!data || n == 0) return RecordResult::Accepted;
    if (uint64_t{a} + n > DataBuffer::size()) return RecordResult::OutsideBuffer;
    if (a < start) start = a;
    if (a + n - 1 > end) end = a + n - 1;
    StorePairs(d, n, buffer.data() + a, accSum, sum);
    if (tally) tally->Add(a, n);
    return RecordResult::Accepted;
}

namespace {

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Counts the lines and keeps where and why a reader stopped. A blank line stops a
// record reader as any bad line does, but only once something follows it: blank lines
// at the end of a file lose nothing and are not worth telling the operator about.
struct StopTracker {
    uint32_t lineNo = 0;
    ReadStop stop{};
    ReadStop blank;
    // false: stop reading before this line.
    bool Next(std::string_view line) {
        ++lineNo;
        if (blank.line == 0) return true;
        if (IsBlank(line)) return false;
        stop = blank;
        blank = {};
        return false;
    }
    bool Result(std::string_view line, RecordResult r) {
        if (r == RecordResult::Accepted) return true;
        if (r == RecordResult::NoStartMark && IsBlank(line))
            blank = {lineNo, r};
        else
            stop = {lineNo, r};
        return false;
    }
    // Only blank lines left after a stop on a blank line: keep reading to find out.
    bool PastBlank() const { return blank.line != 0; }
};

// Where a file's records run on one after another, the image pages ahead of them are
// made before they are written, by a thread of the load's own while the text is read and
// decoded: a large image then waits neither for a page fault per 4 KiB nor for the pages
// to be made. Scattered records make nothing ahead. Making pages changes no byte, so the
// thread may run anywhere in the image at any time; the load ends it before it returns.
class WriteAhead {
public:
    WriteAhead() = default;
    WriteAhead(const WriteAhead&) = delete;
    WriteAhead& operator=(const WriteAhead&) = delete;
    ~WriteAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    void Wrote(DataBuffer& buffer, uint64_t at, uint64_t bytes) {
        if (at != runEnd_) runStart_ = at;
        runEnd_ = at + bytes;
        if (runEnd_ - runStart_ < Run || runEnd_ + Window <= asked_) return;
        const uint64_t from = std::max(asked_, runEnd_);
        asked_ = from + Window;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            buffer_ = &buffer;
            wanted_ = asked_;
            made_ = from;
        }
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
        wake_.notify_one();
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || made_ < wanted_; });
            if (stop_) return;
            const uint64_t from = made_, to = wanted_;
            DataBuffer* buffer = buffer_;
            lock.unlock();
            buffer->WillWrite(static_cast<size_t>(from), static_cast<size_t>(to));
            lock.lock();
            made_ = std::max(made_, to);
        }
    }

    static constexpr uint64_t Run = 64 << 10, Window = 2 << 20;
    uint64_t runStart_ = 0, runEnd_ = 0, asked_ = 0;
    // Shared with the thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    DataBuffer* buffer_ = nullptr;
    uint64_t made_ = 0, wanted_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

struct IntelHexState {
    DataBuffer& buffer;
    LoadState& load;
    DataTally data;
    uint32_t base = 0, start = 0xFFFFFFFF, end = 0;
    StopTracker t{};
    WriteAhead ahead{};
    bool operator()(std::string_view line) {
        if (!t.Next(line)) return t.PastBlank();
        if (line == ":00000001FF") return false;
        const uint64_t bytesBefore = data.bytes;
        const uint32_t endBefore = end;
        const RecordResult r = ParseIntelHexRecord(line, buffer, base, end, start, load.FileAccSum, &data);
        // A data record that carried the highest address on by its own length: the image
        // is being written in order.
        const uint64_t added = data.bytes - bytesBefore;
        if (added != 0 && end - endBefore == added) ahead.Wrote(buffer, uint64_t{end} + 1 - added, added);
        return t.Result(line, r) || t.PastBlank();
    }
    ReadAccount Done() {
        load.FileStartAddress = start;
        load.FileEndAddress = end;
        return {t.stop, data};
    }
};

struct SRecordState {
    DataBuffer& buffer;
    LoadState& load;
    DataTally data;
    uint32_t start = 0xFFFFFFFF, end = 0;
    StopTracker t{};
    bool operator()(std::string_view line) {
        if (!t.Next(line)) return t.PastBlank();
        const RecordResult r = ParseSRecord(line, buffer, end, start, load.FileAccSum, &data);
        return t.Result(line, r) || t.PastBlank();
    }
    ReadAccount Done() {
        load.FileStartAddress = start;
        load.FileEndAddress = end;
        return {t.stop, data};
    }
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

struct TiTxtState {
    DataBuffer& buffer;
    LoadState& load;
    DataTally data;
    uint32_t start = 0xFFFFFFFF;
    // Data before the first address line goes to 0. Wider than an address line, so the
    // bytes after one near the top run off the end instead of wrapping round to 0.
    uint64_t address = 0;
    uint32_t lineNo = 0;
    ReadStop stop{};
    // A line with anything but digits and spaces stops the load before any of it is
    // stored: its bytes would be guesses.
    bool Bad(std::string_view rest) {
        for (char c : rest)
            if (c != ' ' && !IsHexDigit(c)) {
                stop = {lineNo, RecordResult::NotHexDigit};
                return true;
            }
        return false;
    }
    bool operator()(std::string_view line) {
        ++lineNo;
        size_t i = 0;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size()) return true;
        if (line[i] == 'q') return false;
        if (line[i] == '@') {
            std::string_view digits = line.substr(i + 1);
            while (!digits.empty() && digits.back() == ' ')
                digits.remove_suffix(1);
            if (digits.find(' ') != std::string_view::npos || Bad(digits)) {
                stop = {lineNo, RecordResult::NotHexDigit};
                return false;
            }
            // An address that does not fit in 32 bits would wrap round and put the data
            // that follow somewhere else: the load stops at that line instead.
            uint64_t wide = 0;
            for (char c : digits) {
                wide = wide * 16 + Digit(c);
                if (wide > 0xFFFFFFFF) {
                    stop = {lineNo, RecordResult::AddressTooWide};
                    return false;
                }
            }
            const uint32_t a = static_cast<uint32_t>(wide);
            address = a;
            if (a < start) start = a;
            return true;
        }
        if (Bad(line.substr(i))) return false;
        uint8_t* mem = buffer.data();
        uint32_t acc = 0;
        const uint64_t first = address;
        // A lone character at the end of a line has no partner: it is not a byte.
        for (; i + 1 < line.size(); ++i) {
            if (line[i] == ' ') continue;
            const uint8_t b = Pair(line.data() + i);
            ++i;
            if (address < DataBuffer::size()) {
                mem[address] = b;
                acc += b;
            }
            ++address;
        }
        load.FileAccSum += acc;
        // Bytes past the buffer are not stored, but the file held them: they count as
        // data left out.
        data.Add(first, address - first);
        return true;
    }
    ReadAccount Done() {
        load.FileStartAddress = start;
        load.FileEndAddress = 0xFFFF;
        return {stop, data};
    }
};

template <class State> ReadAccount RunText(std::string_view text, State&& st) {
    ForEachLine(text, st);
    return st.Done();
}

template <class State> ReadAccount RunFile(const std::string& path, State&& st) {
    ForEachFileLine(path, st);
    return st.Done();
}

std::string UpperExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return ext;
}

} // namespace

ReadAccount ReadIntelHexText(std::string_view text, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunText(text, IntelHexState{buffer, load, DataTally{limit}});
}
ReadAccount ReadTiTxtText(std::string_view text, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunText(text, TiTxtState{buffer, load, DataTally{limit}});
}
ReadAccount ReadSRecordText(std::string_view text, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunText(text, SRecordState{buffer, load, DataTally{limit}});
}
ReadAccount ReadIntelHex(const std::string& path, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunFile(path, IntelHexState{buffer, load, DataTally{limit}});
}
ReadAccount ReadTiTxtFile(const std::string& path, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunFile(path, TiTxtState{buffer, load, DataTally{limit}});
}
ReadAccount ReadSRecordFile(const std::string& path, DataBuffer& buffer, LoadState& load, uint64_t limit) {
    return RunFile(path, SRecordState{buffer, load, DataTally{limit}});
}

std::optional<uint64_t> ReadBinaryFile(const Env& env, const std::string& path, DataBuffer& buffer,
                                       LoadState& load, uint32_t& end) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        env.Info(env.T(msg::ReadFileDataError));
        return std::nullopt;
    }
    uint64_t size = 0;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long pos = std::ftell(f.get());
        if (pos > 0) size = static_cast<uint64_t>(pos);
    }
    std::rewind(f.get());
    uint64_t want;
    if (uint64_t{static_cast<uint32_t>(end + 1)} < size) {
        want = static_cast<uint32_t>(end + 1);
    } else {
        want = size;
        end = static_cast<uint32_t>(size - 1);
    }
    want = std::min<uint64_t>(want, DataBuffer::size());
    constexpr uint64_t Chunk = 0x10000;
    uint8_t* mem = buffer.data();
    for (uint64_t at = 0; at < want;) {
        const size_t n = static_cast<size_t>(std::min(Chunk, want - at));
        const size_t got = std::fread(mem + at, 1, n, f.get());
        if (got > 0) load.FileAccSum += AccSum32(mem + at, 0, static_cast<uint32_t>(got - 1));
        at += got;
        if (got < n) {
            env.Info(env.T(msg::ReadFileDataError));
            break;
        }
    }
    return size;
}

DataFileKind KindOfPath(const std::string& path) {
    const std::string ext = UpperExtension(path);
    if (ext == ".HEX") return DataFileKind::IntelHex;
    if (ext == ".TXT") return DataFileKind::TiTxt;
    // The load dialog offers "*.S19;*.Sx" and "*.S1*" for S-records: whatever those
    // patterns let the operator pick is read as S-records too.
    if (ext == ".S19" || ext == ".S28" || ext == ".S37" || ext == ".S" || ext == ".SREC" || ext == ".MOT" ||
        ext == ".SX" || ext == ".SXX" || ext.rfind(".S1", 0) == 0)
        return DataFileKind::SRecord;
    return DataFileKind::Binary;
}

void LoadDataFile(const Env& env, const std::string& path, DataBuffer& buffer, LoadState& load,
                  ChipProfile& chip) {
    load.FileStartAddress = 0;
    load.FileEndAddress = chip.ChipCapacity - 1;
    load.FileAccSum = 0;
    chip.SizeKiB = chip.ChipSize >= 1024 ? chip.ChipCapacity / 1024 : 0;
    load.RangeStart = 0;
    load.RangeEnd = chip.ChipCapacity - 1;
    load.FileBytesLeftOut = 0;
    const uint64_t capacity = chip.ChipCapacity;
    ReadAccount read{};
    bool opened = true;
    switch (KindOfPath(path)) {
    case DataFileKind::IntelHex:
        read = ReadIntelHex(path, buffer, load, capacity);
        break;
    case DataFileKind::TiTxt:
        read = ReadTiTxtFile(path, buffer, load, capacity);
        break;
    case DataFileKind::SRecord:
        read = ReadSRecordFile(path, buffer, load, capacity);
        break;
    case DataFileKind::Binary: {
        uint32_t end = chip.ChipCapacity - 1;
        const std::optional<uint64_t> size = ReadBinaryFile(env, path, buffer, load, end);
        load.FileEndAddress = end;
        opened = size.has_value();
        if (opened) {
            const uint64_t loaded = std::min<uint64_t>({*size, capacity, uint64_t{DataBuffer::size()}});
            read.data.bytes = *size;
            read.data.beyond = *size - loaded;
        }
        break;
    }
    }
    const ReadStop& stop = read.stop;
    if (stop.line != 0)
        Tell(env, Fmt(env.T(msg::LoadStopped), path.c_str(), stop.line, env.T(StopReason(stop.reason))));
    // Whatever lies beyond the chip's end is in no image the chip gets: the operator hears
    // how much, whichever format brought it.
    load.FileBytesLeftOut = read.data.beyond;
    if (read.data.beyond != 0)
        Tell(env, Fmt(env.T(msg::FileLargerThanChip), path.c_str(),
                      std::to_string(read.data.bytes - read.data.beyond).c_str(),
                      std::to_string(read.data.beyond).c_str()));
    // A file that held no data byte leaves the erased buffer, which is no data to program
    // or save; a file stopped on its first lines has said why already, and one that
    // could not be opened has had its own message.
    if (opened && read.data.bytes == 0) {
        load.DataLoaded = false;
        if (stop.line == 0) Tell(env, Fmt(env.T(msg::NoDataInFile), path.c_str()));
    }
}

void ConvertPagedLayout(DataBuffer& buffer) {
    uint8_t* m = buffer.data();
    uint8_t* scratch = m + 0x300000;
    for (size_t p = 0; p < 4096; ++p)
        std::memcpy(scratch + p * 16, m + p * 528 + 512, 16);
    for (size_t p = 1; p < 4096; ++p)
        std::memmove(m + p * 512, m + p * 528, 512);
    std::memcpy(m + 0x200000, scratch, 0x10000);
}

} // namespace tqv
