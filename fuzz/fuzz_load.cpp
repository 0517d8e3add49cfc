// The load command on files of any content: every reader through its file path, the
// binary reader up to the chip's capacity, the paged layout of the paged family, and the
// reports, grid and viewer that follow. The text readers take files in 1 MiB reads, so
// an input can be placed behind filler lines that put the read boundary anywhere in its
// first bytes: a line, a CR LF pair or a record cut between two reads.

#include "app/data_commands.h"
#include "data/data_files.h"
#include "data/hex_grid.h"
#include "fuzz/fuzz_rig.h"

#include <cstdio>
#include <string>

namespace {

using namespace tqv;

constexpr size_t ReadChunk = size_t{1} << 20; // the text readers' read size

struct Kind {
    const char* extension;
    bool lines; // a text format read line by line
};
constexpr Kind Kinds[] = {{".bin", false}, {".hex", true}, {".txt", true}, {".s19", true}};

std::string Hex2(unsigned v) {
    static const char* const digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// One record of exactly length characters, line end included, that the reader accepts
// and goes on after: zero data bytes at address 0, an odd length ending in CR alone.
std::string Record(size_t kindIndex, size_t length) {
    const size_t fixed = kindIndex == 1 ? 11 : 10; // ":LLAAAATT" + sum, "S1LLAAAA" + sum
    const std::string eol = (length - fixed) % 2 ? "\r" : "\r\n";
    const unsigned n = static_cast<unsigned>((length - fixed - eol.size()) / 2);
    std::string r = kindIndex == 1 ? ":" + Hex2(n) + "000000" : "S1" + Hex2(n + 3) + "0000";
    r.append(2 * size_t{n}, '0');
    r += kindIndex == 1 ? Hex2(0x100 - n) : Hex2(~(n + 3));
    return r + eol;
}

// Text the reader accepts that ends `into` bytes before the read boundary, in few lines
// so that the filler costs little: long records, then two that make up the rest; for
// TI-TXT a single line of blanks.
std::string Filler(size_t kindIndex, size_t into) {
    size_t rest = ReadChunk - into;
    if (kindIndex == 2) return std::string(rest - 1, ' ') + "\n";
    const size_t longest = kindIndex == 1 ? 523 : 516; // 255 and 252 data bytes, CR LF
    std::string text;
    while (rest > 2 * longest) {
        text += Record(kindIndex, longest);
        rest -= longest;
    }
    text += Record(kindIndex, rest / 2);
    text += Record(kindIndex, rest - rest / 2);
    return text;
}

bool WriteFile(const std::string& path, const std::string& head, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    ok = std::fwrite(data, 1, size, f) == size && ok;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size < 3) return 0;
    // Byte 0: reader (bits 0-1), filler up to the read boundary (bit 2), where the
    // boundary falls in the input (bits 3-7). Byte 1: the chip. Byte 2: the viewer.
    const size_t kindIndex = data[0] & 3;
    const Kind& kind = Kinds[kindIndex];
    static std::string fillers[4][32];
    // A filler is a megabyte to parse, a hundred ordinary inputs: only one filler input
    // in 32 gets it (the others read as without the bit), by a hash of other bytes than
    // the one that chooses the rows.
    std::string* head = nullptr;
    if ((data[0] & 4) && kind.lines && fuzz::Rare(data + 1, size - 1, 32)) {
        head = &fillers[kindIndex][data[0] >> 3];
        if (head->empty()) *head = Filler(kindIndex, data[0] >> 3);
    }
    static fuzz::FuzzWorld world;
    static quiet::InertPort port1, port2;
    static Seams seams{world, world, world, world, world, port1, port2, world};
    // A fresh station: the load reads the panel's settings, which an input may have left.
    Station st(Edition::English, seams);
    fuzz::ResetStation(st);
    fuzz::ChooseChip(st, world, fuzz::RowOf(data[1], fuzz::RowsFor(data, size)));

    std::string path = fuzz::ScratchDir() + "/input" + kind.extension;
    if (!WriteFile(path, head ? *head : std::string(), data + 3, size - 3)) return 0;
    // The filler bit of the binary reader, which has no lines: a file that cannot be
    // opened (odd boundary bits) or one that opens but cannot be read (a directory).
    if ((data[0] & 4) && !kind.lines) path = fuzz::ScratchDir() + ((data[0] & 8) ? "/missing.bin" : "/.");
    world.openPath = path;
    st.panel.SpdBtnOpen.Click();

    // What the windows show of the loaded image: the first, middle and last grid rows.
    for (uint64_t row : {uint64_t{0}, st.grid.rows / 2, st.grid.rows ? st.grid.rows - 1 : 0})
        for (int column = 0; column < HexGridColumns; ++column)
            (void)HexGridCellText(st.buffer, st.grid, row, column);
    // The viewer, for half the inputs: each of its steps redraws a page, which costs
    // more than the load of a small file. It opens on the image, then takes one key or
    // one of its page buttons.
    const uint8_t view = data[2];
    if (!(view & 0x80)) return 0;
    st.load.ChipSelected = true;
    st.panel.ViewDataBuffer1.Click();
    const int step = (view & 0x7F) % 9;
    if (step < 7)
        st.dataView.FormKeyDown(static_cast<ViewKey>(step));
    else if (step == 7)
        st.dataView.BitBtnPagUpClick();
    else
        st.dataView.BitBtnPagDwClick();
    return 0;
}
