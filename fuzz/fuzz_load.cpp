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
    const char* filler; // a line the reader accepts and goes on after, line end included
};
constexpr Kind Kinds[] = {
    {".bin", ""},
    {".hex", ":0100000000FF\r\n"},
    {".txt", "\n"},
    {".s19", "S104000000FB\r\n"},
};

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
    const Kind& kind = Kinds[data[0] & 3];
    std::string head;
    if ((data[0] & 4) && *kind.filler) {
        const size_t line = std::string(kind.filler).size();
        const size_t into = data[0] >> 3;
        for (size_t n = (ReadChunk - into) / line; n > 0; --n)
            head += kind.filler;
    }
    static fuzz::FuzzWorld world;
    static quiet::InertPort port1, port2;
    static Seams seams{world, world, world, world, world, port1, port2, world};
    // A fresh station: the load reads the panel's settings, which an input may have left.
    Station st(Edition::English, seams);
    fuzz::ResetStation(st);
    fuzz::ChooseChip(st, world, fuzz::RowOf(data[1]));

    const std::string path = fuzz::ScratchDir() + "/input" + kind.extension;
    if (!WriteFile(path, head, data + 3, size - 3)) return 0;
    world.openPath = path;
    st.panel.SpdBtnOpen.Click();

    // What the windows show of the loaded image: the first and last grid rows, and the
    // viewer paged through from its start and from the end.
    for (uint64_t row : {uint64_t{0}, st.grid.rows / 2, st.grid.rows ? st.grid.rows - 1 : 0})
        for (int column = 0; column < HexGridColumns; ++column)
            (void)HexGridCellText(st.buffer, st.grid, row, column);
    const uint8_t view = data[2];
    st.load.ChipSelected = true;
    st.panel.ViewDataBuffer1.Click();
    for (int k = 0; k < 6; ++k)
        st.dataView.FormKeyDown(static_cast<ViewKey>((view >> k) % 7));
    st.dataView.BitBtnPagDwClick();
    st.dataView.BitBtnPagUpClick();
    return 0;
}
