#include "app/data_commands.h"
#include "core/format.h"
#include "data/checksum.h"
#include "data/data_reports.h"
#include "data/data_view.h"
#include "data/hex_grid.h"
#include "data_fixture.h"

namespace tqv::test {
namespace {

uint16_t PlainCrc(const uint8_t* b, uint32_t n) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i < n; ++i)
        crc = ((crc >> 1) ^ b[i] ^ ((crc & 1) ? 0x4A12u : 0u)) & 0xFFFF;
    return static_cast<uint16_t>(crc);
}
uint32_t PlainSum(const uint8_t* b, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i)
        s += b[i];
    return s;
}
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

class Reports : public DataStation {
protected:
    explicit Reports(Edition e = Edition::English) : DataStation(e) {}

    void Chip(uint8_t family, uint32_t capacity) {
        st.chip.FamilyCode = family;
        st.chip.ChipSize = capacity;
        st.chip.ChipCapacity = capacity;
    }
    std::vector<std::string> ChecksumLines(uint32_t n) {
        const uint32_t acc = PlainSum(st.buffer.data(), n);
        const uint16_t crc = PlainCrc(st.buffer.data(), n);
        return {"> 14:03:27 Chip ACC32 CheckSum  = 0x" + Hex(acc, 8) + ".",
                "> 14:03:27 Chip ACC/CRC CheckSum  = 0x" + Hex(acc & 0xFFFF, 4) + "/0x" + Hex(crc, 4) + ".",
                ""};
    }
    void ExpectPanels(uint32_t n) {
        const uint32_t acc = PlainSum(st.buffer.data(), n);
        EXPECT_EQ(st.panel.StatusBar1.panels[0].text,
                  "ACC CheckSum : 0x" + Hex((0x10000 - (acc & 0xFFFF)) & 0xFFFF, 4));
        EXPECT_EQ(st.panel.StatusBar1.panels[1].text,
                  "CRC CheckSum : 0x" + Hex(PlainCrc(st.buffer.data(), n), 4));
    }
    std::string Cell(uint64_t row, int col) { return HexGridCellText(st.buffer, st.grid, row, col); }
};

TEST_F(Reports, FlashLoadIsTrimmedToItsData) {
    Chip(0x10, 0x100000);
    std::vector<uint8_t> image(0x12345, 0x01);
    Load(WriteBytes("flash.bin", image));
    std::vector<std::string> want = {
        "> 14:03:27 Load object file : " + Path("flash.bin"),
        " ",
        "> 14:03:27 File Start Address = 0x000000.",
        "> 14:03:27 File End Address   = 0x012344.",
        "> 14:03:27 File ACC CheckSum  = 0x00012345.",
        " ",
        "> 14:03:27 Chip Start Address = 0x000000.",
        "> 14:03:27 Chip End Address   = 0x0FFFFF.",
        "",
        "> 14:03:27 Actual Data Start Address = 0x000000.",
        "> 14:03:27 Actual Data End Address   = 0x0123FF.",
        "> 14:03:27 Actual Data Size in Byte  = 74752 B.",
        "",
    };
    for (auto& l : ChecksumLines(0x12400))
        want.push_back(l);
    EXPECT_EQ(rig.lines(), want);
    ExpectPanels(0x12400);
    EXPECT_EQ(st.load.RangeEnd, 0x123FFu);
    EXPECT_EQ(st.chip.ChipSize, 0x12400u);
    EXPECT_EQ(st.chip.SizeKiB, 73u);
    EXPECT_EQ(st.grid.revision, 0u) << "flash chips fill no grid";
}

TEST_F(Reports, EepromLoadFillsTheGrid) {
    Chip(0xA0, 256);
    std::vector<uint8_t> image(256, 0x20);
    image[0] = 0x41;
    image[1] = 0x0D;
    image[255] = 0x80;
    Load(WriteBytes("eeprom.bin", image));
    std::vector<std::string> want = {
        "> 14:03:27 Load object file : " + Path("eeprom.bin"),
        " ",
        "> 14:03:27 File Start Address = 0x000000.",
        "> 14:03:27 File End Address   = 0x0000FF.",
        "> 14:03:27 File ACC CheckSum  = 0x" + Hex(PlainSum(image.data(), 256), 8) + ".",
        " ",
        "> 14:03:27 Chip Start Address = 0x000000.",
        "> 14:03:27 Chip End Address   = 0x0000FF.",
    };
    for (auto& l : ChecksumLines(256))
        want.push_back(l);
    EXPECT_EQ(rig.lines(), want);
    ExpectPanels(256);
    EXPECT_TRUE(st.panel.TabSheetFlash.visible);
    EXPECT_EQ(st.grid.rows, 16u);
    EXPECT_EQ(Cell(0, 0), "0x00000000");
    EXPECT_EQ(Cell(0, 1), "41");
    EXPECT_EQ(Cell(0, 2), "0D");
    EXPECT_EQ(Cell(0, 17), "A.              ");
    EXPECT_EQ(Cell(15, 0), "0x000000F0");
    EXPECT_EQ(Cell(15, 16), "80");
    EXPECT_EQ(Cell(15, 17), "               .");
    EXPECT_EQ(Cell(16, 0), "");
}

TEST_F(Reports, PagedImageIsConvertedAndShown) {
    Chip(32, 0x210000);
    std::vector<uint8_t> image(0x210000);
    for (uint32_t p = 0; p < 4096; ++p)
        for (uint32_t j = 0; j < 528; ++j)
            image[p * 528 + j] = static_cast<uint8_t>(j < 512 ? p : 0xE0 + j - 512);
    Load(WriteBytes("paged.bin", image));
    std::vector<std::string> want = {
        "> 14:03:27 Load object file : " + Path("paged.bin"),
        " ",
        "> 14:03:27 File Start Address = 0x000000.",
        "> 14:03:27 File End Address   = 0x20FFFF.",
        "> 14:03:27 File ACC CheckSum  = 0x" + Hex(PlainSum(image.data(), 0x210000), 8) + ".",
        " ",
        "> 14:03:27 目标文件首地址 = 0x000000.",
        "> 14:03:27 目标文件尾地址 = 0x20FFFF.",
        "> 14:03:27 目标芯片首地址 = 0x000000.",
        "> 14:03:27 目标芯片尾地址 = 0x20FFFF.",
        " ",
    };
    for (auto& l : ChecksumLines(0x210000))
        want.push_back(l);
    EXPECT_EQ(rig.lines(), want);
    EXPECT_EQ(st.buffer[512 * 7], 7);
    EXPECT_EQ(st.buffer[0x200000 + 16 * 7 + 3], 0xE3);
    EXPECT_EQ(st.grid.rows, 0x21000u);
    EXPECT_EQ(Cell(0x20000, 0), "0x00200000");
    EXPECT_EQ(Cell(0x20000, 1), "E0");
}

class ReportsCn : public Reports {
protected:
    ReportsCn() : Reports(Edition::Chinese) {}
};

TEST_F(ReportsCn, FileAndChipLinesInTheChineseEdition) {
    Chip(0xA0, 256);
    Load(WriteBytes("e.bin", std::vector<uint8_t>(16, 1)));
    const auto& l = rig.lines();
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ(l[2], "> 14:03:27 目标文件首地址 = 0x000000.");
    EXPECT_EQ(l[3], "> 14:03:27 目标文件尾地址 = 0x00000F.");
    EXPECT_EQ(l[4], "> 14:03:27 File ACC CheckSum  = 0x00000010.");
    EXPECT_EQ(l[6], "> 14:03:27 目标芯片首地址 = 0x000000.");
    EXPECT_EQ(l[7], "> 14:03:27 目标芯片尾地址 = 0x0000FF.");
}

TEST_F(Reports, TrimCases) {
    struct Case {
        const char* what;
        uint32_t capacity;
        std::vector<uint32_t> written; // addresses that hold 0x00
        bool userSize;
        uint32_t rangeEnd, chipSize, sizeKiB;
    };
    const std::vector<Case> cases = {
        {"data up to 0x12344", 0x100000, {0, 0x12344}, false, 0x123FF, 0x12400, 73},
        {"data in the first 100 bytes", 0x100000, {99}, false, 0xFFF, 4096, 4},
        {"blank chip", 0x100000, {}, false, 0xFFF, 4096, 4},
        {"last byte written", 0x100000, {0xFFFFF}, false, 0xFFFFF, 0x100000, 1024},
        {"byte just above the floor", 0x100000, {0xFFF}, false, 0xFFF, 4096, 4},
        {"user chip size", 0x100000, {99}, true, 0xFFFFF, 0x100000, 0},
        {"chip smaller than the floor", 2048, {3}, false, 0x7FF, 2048, 2},
        {"last byte of a 4 KiB block", 0x100000, {5, 0x7FFFF}, false, 0x7FFFF, 0x80000, 512},
        {"first byte of a 4 KiB block", 0x100000, {0x7F000}, false, 0x7F0FF, 0x7F100, 509},
        {"byte below a whole erased block", 0x100000, {0xFEFFF}, false, 0xFEFFF, 0xFF000, 1020},
        {"two bytes above the floor", 0x100000, {0x1000}, false, 0x10FF, 0x1100, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(0x10, c.capacity);
        st.chip.SizeKiB = 0;
        st.buffer.Erase();
        for (uint32_t a : c.written)
            st.buffer[a] = 0;
        st.panel.ChkBoxCPES.checked = c.userSize;
        st.load.RangeStart = 0;
        st.load.RangeEnd = c.capacity - 1;
        DataRecords d = st.Data();
        ReportChipRange(d);
        EXPECT_EQ(st.load.RangeEnd, c.rangeEnd);
        EXPECT_EQ(st.chip.ChipSize, c.chipSize);
        EXPECT_EQ(st.chip.SizeKiB, c.sizeKiB);
        EXPECT_EQ(st.sums.ChipAcc32, PlainSum(st.buffer.data(), c.rangeEnd + 1));
    }
}

TEST_F(Reports, EmptyRangesReportZeroEverywhere) {
    // No chip chosen: capacity 0, so the range ends one below 0.
    Chip(0x10, 0);
    Load(Write("x.hex", ""));
    EXPECT_EQ(st.load.RangeEnd, 0xFFFFFFFFu);
    EXPECT_EQ(st.sums.ChipAcc32, 0u);
    EXPECT_EQ(st.sums.ChipAcc16, 0u);
    EXPECT_EQ(st.sums.ChipCrc16, 0u);
    EXPECT_EQ(st.panel.StatusBar1.panels[0].text, "ACC CheckSum : 0x0000");
    const auto& l = rig.lines();
    ASSERT_GE(l.size(), 15u);
    EXPECT_EQ(l[1], "> 14:03:27 Data file \"" + Path("x.hex") + "\" holds no data: no data loaded.");
    EXPECT_EQ(l[11], "> 14:03:27 Actual Data End Address   = 0xFFFFFFFF.");
    EXPECT_EQ(l[12], "> 14:03:27 Actual Data Size in Byte  = 0 B.");

    // An EEPROM class with the empty range shows no grid rows.
    st.chip.FamilyCode = 0xA0;
    DataRecords d = st.Data();
    ReportChipRange(d);
    EXPECT_EQ(st.grid.rows, 0u);

    // The read report before any load or read.
    st.load.DataLoaded = false;
    rig.st().panel.InfoMemo.Clear();
    st.panel.Button1.Click();
    EXPECT_EQ(rig.lines(),
              (std::vector<std::string>{" ", "> 14:03:27 Read Data End Address : 0xFFFFFFFF.",
                                        "> 14:03:27 Read Chip ACC32 CheckSum  = 0x00000000.", ""}));
}

TEST_F(Reports, BlankPageChecksums) {
    Chip(0x10, 0x100000);
    DataRecords d = st.Data();
    ReportChecksums(d, 0, 0xFFF);
    EXPECT_EQ(st.sums.ChipAcc32, 0x000FF000u);
    EXPECT_EQ(st.sums.ChipAcc16, 0x1000u);
    ASSERT_GE(rig.lines().size(), 2u);
    EXPECT_EQ(rig.lines()[0], "> 14:03:27 Chip ACC32 CheckSum  = 0x000FF000.");
    EXPECT_EQ(rig.lines()[1].substr(0, 44), "> 14:03:27 Chip ACC/CRC CheckSum  = 0xF000/0");
    EXPECT_EQ(st.panel.StatusBar1.panels[0].text, "ACC CheckSum : 0x1000");
}

TEST_F(Reports, ReadReportUsesTheFileSizeOrTheReadSize) {
    Chip(0xA0, 0x100);
    for (uint32_t i = 0; i < 0x100; ++i)
        st.buffer[i] = static_cast<uint8_t>(i);
    st.load.RangeEnd = 0xFF;
    st.load.ReadSize = 0x80;
    const std::string panel0 = st.panel.StatusBar1.panels[0].text;
    st.panel.Button1.Click();
    ASSERT_GE(rig.lines().size(), 2u);
    EXPECT_EQ(rig.lines()[1], "> 14:03:27 Read Data End Address : 0x0000007F.");
    EXPECT_EQ(st.sums.ChipAcc32, PlainSum(st.buffer.data(), 0x80));
    EXPECT_EQ(st.sums.ChipCrc16, PlainCrc(st.buffer.data(), 0x80));
    EXPECT_EQ(st.panel.StatusBar1.panels[0].text, panel0);
    EXPECT_EQ(st.grid.rows, 16u);

    st.load.DataLoaded = true;
    st.load.FileDataSize = 0x10;
    st.panel.Button1.Click();
    ASSERT_GE(rig.lines().size(), 7u);
    EXPECT_EQ(rig.lines()[5], "> 14:03:27 Read Data End Address : 0x0000000F.");
    EXPECT_EQ(rig.lines()[6],
              "> 14:03:27 Read Chip ACC32 CheckSum  = 0x" + Hex(PlainSum(st.buffer.data(), 16), 8) + ".");
}

TEST_F(Reports, SumChoice) {
    st.panel.RadioGrpSumDP.SetIndex(1);
    EXPECT_TRUE(st.sums.ShowFileSum);
    st.panel.RadioGrpSumDP.SetIndex(0);
    EXPECT_FALSE(st.sums.ShowFileSum);
}

TEST_F(Reports, GridFollowsTheBufferAndItsChanges) {
    HexGridState& g = st.grid;
    struct View : GridView {
        int refills = 0;
        std::pair<uint32_t, uint32_t> changed{0, 0};
        void Refilled() override { ++refills; }
        void BytesChanged(uint32_t a, uint32_t b) override { changed = {a, b}; }
    } view;
    g.view = &view;
    const int& refills = view.refills;
    const std::pair<uint32_t, uint32_t>& changed = view.changed;
    Chip(0xA0, 0x10000);
    DataRecords d = st.Data();
    FillHexGrid(d, 0x10, 0x24); // 21 bytes: a last partial row
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(g.rows, 2u);
    EXPECT_EQ(Cell(1, 0), "0x00000020");
    EXPECT_EQ(Cell(1, 16), "FF"); // past the range, still shown
    st.buffer[0x2F] = 0x7E;
    g.BytesChanged(0x2F, 0x2F);
    EXPECT_EQ(changed, std::make_pair(0x2Fu, 0x2Fu));
    EXPECT_EQ(Cell(1, 16), "7E");
    EXPECT_EQ(Cell(1, 17).back(), '~');
    // At the very end of the buffer only the bytes that exist are shown.
    FillHexGrid(d, DataBuffer::size() - 1, DataBuffer::size() - 1);
    EXPECT_EQ(Cell(0, 1), "FF");
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(0, 17), ".");
    EXPECT_EQ(HexGridHeaderText(1), "  0");
    EXPECT_EQ(HexGridHeaderText(16), "  F");
    EXPECT_EQ(HexGridHeaderText(0), "");
}

TEST_F(Reports, SaveWritesTheWorkingRange) {
    Chip(0x10, 0x100000);
    std::vector<uint8_t> image(0x12345, 0x5A);
    Load(WriteBytes("in.bin", image));
    const std::string out = Write("out.bin", "an older file");
    rig.files.answers.push_back(out);
    st.panel.SpdBtnSave.Click();
    const auto saved = ReadBytes(out);
    ASSERT_EQ(saved.size(), 0x12400u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), st.buffer.data()));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "File \"" + out + "\" has been saved!");
    ASSERT_FALSE(rig.files.asked.empty());
    EXPECT_EQ(rig.files.asked.back().filter, "All Binary Files(*.BIN)|*.BIN");
    EXPECT_EQ(rig.files.asked.back().defaultExt, "*.bin");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary file left";

    // Cancelled dialog.
    st.panel.SaveBufferToFile1.Click();
    EXPECT_EQ(rig.ui.boxes.back().text, "No data to be saved!");

    // A folder that does not exist: the reason is shown and nothing is left behind.
    rig.files.answers.push_back(Path("nowhere/out.bin"));
    st.panel.SpdBtnSave.Click();
    EXPECT_EQ(rig.ui.boxes.back().icon, BoxIcon::Error);
    EXPECT_EQ(rig.ui.boxes.back().text,
              "Cannot create file \"" + Path("nowhere/out.bin") + "\": No such file or directory");

    // No data loaded: refused before the dialog.
    st.load.DataLoaded = false;
    const size_t asked = rig.files.asked.size();
    st.panel.SpdBtnSave.Click();
    EXPECT_EQ(rig.files.asked.size(), asked);
    EXPECT_EQ(rig.ui.boxes.back().text, "No data to be saved!");

    // The empty range writes an empty file.
    st.load.DataLoaded = true;
    st.load.RangeEnd = 0xFFFFFFFF;
    rig.files.answers.push_back(out);
    st.panel.SpdBtnSave.Click();
    EXPECT_EQ(ReadBytes(out).size(), 0u);
}

TEST_F(Reports, SaveMessagesInTheChineseEditionText) {
    EXPECT_STREQ(msg::NoDataToBeSaved(Edition::Chinese), "没有数据需要保存!");
    EXPECT_STREQ(msg::FileHasBeenSaved(Edition::Chinese), "文件\"%s\"已保存！");
}

class Viewer : public ::testing::Test {
protected:
    Rig rig;
    Station& st = rig.st();
    DataView& v = st.dataView;
    void SetUp() override {
        for (uint32_t i = 0; i < 0x20000; ++i)
            st.buffer[i] = static_cast<uint8_t>(i >> 4);
        st.load.RangeEnd = 0xFFFF;
        st.load.ChipSelected = true;
    }
};

TEST_F(Viewer, OpensOnlyWithAChipAndDrawsAPage) {
    st.load.ChipSelected = false;
    st.panel.ViewDataBuffer1.Click();
    EXPECT_TRUE(rig.dialogs.shown.empty());

    st.load.ChipSelected = true;
    v.ViewOffset = 0x400;
    st.panel.ViewDataBuffer1.Click();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0], &v);
    EXPECT_EQ(v.ViewOffset, 0u);
    const auto& l = v.DataViewMemo.lines;
    ASSERT_EQ(l.size(), 33u);
    EXPECT_EQ(l[0], "            0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F");
    EXPECT_EQ(l[1], "0x00000000  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00 ");
    EXPECT_EQ(l[32].substr(0, 18), "0x000001F0  1F  1F");
    v.BitBtn3.Click();
    EXPECT_TRUE(v.TDataViewForm.closeRequested);
}

// Every cell as the printf forms write it: the address, each byte in upper-case hex
// (all sixteen digits), and blanks for the cells past the buffer's end.
TEST_F(Viewer, PageTextIsThePrintfFormsCellByCell) {
    const uint32_t last = DataBuffer::size() - 1;
    for (uint32_t i = 0; i < 0x200; ++i)
        st.buffer[last - i] = static_cast<uint8_t>(i * 37 + 11);
    for (const uint32_t offset : {0u, 0x1230u, (last - 0x1F0u) & ~0xFu}) {
        v.ViewOffset = offset;
        v.RedrawViewer();
        ASSERT_EQ(v.DataViewMemo.lines.size(), 33u);
        for (uint32_t row = 0; row < 32; ++row) {
            const uint64_t line = uint64_t{offset} + 16 * row;
            std::string expected = Fmt("0x%0.8x ", static_cast<uint32_t>(line));
            for (uint64_t a = line; a < line + 16; ++a)
                expected +=
                    a < DataBuffer::size() ? Fmt(" %0.2x ", uint32_t{st.buffer[a]}) : std::string("    ");
            EXPECT_EQ(v.DataViewMemo.lines[1 + row], expected) << "offset " << offset << " row " << row;
        }
    }
    EXPECT_EQ(v.DataViewMemo.lines[32].substr(0, 11), "0x08200000 ");
    EXPECT_EQ(v.DataViewMemo.lines[32].size(), 11u + 64u);
}

TEST_F(Viewer, PagingAndGo) {
    v.FormShow();
    v.BitBtnPagDw.Click();
    EXPECT_EQ(v.ViewOffset, 0x200u);
    for (int i = 0; i < 200; ++i)
        v.FormKeyDown(ViewKey::Down);
    EXPECT_EQ(v.ViewOffset, 0xFE00u);
    ASSERT_GT(v.DataViewMemo.lines.size(), 32u);
    EXPECT_EQ(v.DataViewMemo.lines[32].substr(0, 10), "0x0000FFF0");
    v.FormKeyDown(ViewKey::Home);
    EXPECT_EQ(v.ViewOffset, 0u);
    v.FormKeyDown(ViewKey::End);
    EXPECT_EQ(v.ViewOffset, 0xFE00u);
    v.ViewOffset = 0x100;
    v.FormKeyDown(ViewKey::PageUp);
    EXPECT_EQ(v.ViewOffset, 0u);
    v.ViewOffset = 0x600;
    v.FormKeyDown(ViewKey::Up);
    EXPECT_EQ(v.ViewOffset, 0x400u);
    v.FormKeyDown(ViewKey::Other);
    EXPECT_EQ(v.ViewOffset, 0x400u);

    v.EditAddr.text = "0x1234";
    v.BitBtnGo.Click();
    EXPECT_EQ(v.ViewOffset, 0x1230u);
    ASSERT_GT(v.DataViewMemo.lines.size(), 1u);
    EXPECT_EQ(v.DataViewMemo.lines[1].substr(0, 10), "0x00001230");
    v.EditAddr.text = "$123456";
    v.BitBtnGo.Click();
    EXPECT_EQ(v.ViewOffset, 0xFFF0u);
    v.EditAddr.text = "4660";
    v.BitBtnGo.Click();
    EXPECT_EQ(v.ViewOffset, 0x1230u);
    v.EditAddr.text = "12z";
    v.BitBtnGo.Click();
    EXPECT_EQ(v.ViewOffset, 0x1230u);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "'12z' is not a valid integer value");
}

TEST_F(Viewer, ShortAndEmptyRangesStayAtZero) {
    for (uint32_t end : {0x100u, 0x1FFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(end);
        st.load.RangeEnd = end;
        v.FormShow();
        v.BitBtnPagDw.Click();
        EXPECT_EQ(v.ViewOffset, 0u);
        v.FormKeyDown(ViewKey::End);
        EXPECT_EQ(v.ViewOffset, 0u);
        v.EditAddr.text = "0x5000";
        v.BitBtnGo.Click();
        EXPECT_EQ(v.ViewOffset, end == 0xFFFFFFFFu ? 0u : (end & ~0xFu));
    }
}

// The reports that walk the whole range show the wait cursor while they do: it is on
// when their checksum line is written and off again once they end.
TEST_F(Reports, LongReportsShowTheWaitCursorWhileTheyRun) {
    std::vector<std::pair<int, size_t>> changes; // depth after the change, lines by then
    rig.ui.onBusy = [&] { changes.emplace_back(rig.ui.busy, rig.lines().size()); };
    auto lineOf = [&](const std::string& start) {
        const auto& l = rig.lines();
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind(start, 0) == 0) return i;
        ADD_FAILURE() << "no line " << start;
        return size_t{0};
    };
    auto expectBusyAround = [&](size_t line) {
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.front().first, 1);
        EXPECT_LE(changes.front().second, line) << "on before the line";
        EXPECT_EQ(changes.back().first, 0) << "off at the end";
        EXPECT_GT(changes.back().second, line) << "off only after the line";
        EXPECT_EQ(rig.ui.busy, 0);
    };
    struct Case {
        const char* what;
        uint8_t family;
        uint32_t capacity;
    };
    for (const Case& c :
         {Case{"flash", 0x10, 0x100000}, Case{"paged", 32, 4096 * 528}, Case{"eeprom", 0xA0, 256}}) {
        SCOPED_TRACE(c.what);
        Chip(c.family, c.capacity);
        changes.clear();
        rig.st().panel.InfoMemo.Clear();
        Load(WriteBytes("image.bin", std::vector<uint8_t>(1000, 0x01)));
        expectBusyAround(lineOf("> 14:03:27 Chip ACC32 CheckSum"));
    }
    changes.clear();
    rig.st().panel.InfoMemo.Clear();
    st.panel.Button1.Click();
    expectBusyAround(lineOf("> 14:03:27 Read Chip ACC32 CheckSum"));
    rig.ui.onBusy = nullptr;
}

// Sums patched for a few changed bytes are the sums of the changed bytes: at the range's
// first and last byte, straddling either end, outside it, over long and short ranges.
TEST(PatchSums, MatchAWalkOverTheChangedBytes) {
    std::vector<uint8_t> bytes(300000);
    std::mt19937 gen(5);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    struct Case {
        uint32_t first, last, at;
    };
    for (const Case c : {Case{0, 299999, 0}, Case{0, 299999, 299996}, Case{0, 299999, 150001},
                         Case{100, 299999, 98}, Case{0, 1000, 999}, Case{10, 20, 40}, Case{7, 7, 5}}) {
        SCOPED_TRACE(c.at);
        const uint8_t after[4] = {0x00, 0xFF, 0x5A, 0xC3};
        std::vector<uint8_t> changed = bytes;
        for (size_t i = 0; i < 4; ++i)
            changed[c.at + i] = after[i];
        ChecksumState before;
        before.ChipAcc32 = AccSum32(bytes.data(), c.first, c.last);
        before.ChipAcc16 = Acc16Of(before.ChipAcc32);
        before.ChipCrc16 = PacketCrc(bytes.data(), c.first, c.last);
        const ChecksumState got = PatchSums(before, c.first, c.last, c.at, bytes.data() + c.at, after, 4);
        EXPECT_EQ(got.ChipAcc32, AccSum32(changed.data(), c.first, c.last));
        EXPECT_EQ(got.ChipAcc16, Acc16Of(got.ChipAcc32));
        EXPECT_EQ(got.ChipCrc16, PacketCrc(changed.data(), c.first, c.last));
    }
}

} // namespace
} // namespace tqv::test
