#include "data/data_files.h"

#include "core/errors.h"
#include "core/format.h"
#include "data/checksum.h"
#include "data_fixture.h"

#include <algorithm>
#include <cstring>

namespace tqv::test {
namespace {

class Readers : public DataStation {
protected:
    void Chip(uint32_t capacity, uint8_t family = 0x10) {
        st.chip.FamilyCode = family;
        st.chip.ChipSize = capacity;
        st.chip.ChipCapacity = capacity;
    }
    void ExpectStored(uint32_t at, const std::vector<uint8_t>& bytes) {
        ASSERT_LE(uint64_t{at} + bytes.size(), DataBuffer::size());
        if (bytes.empty()) return;
        EXPECT_EQ(0, std::memcmp(st.buffer.data() + at, bytes.data(), bytes.size()))
            << "at 0x" << std::hex << at;
    }
    static uint32_t Sum(const std::vector<uint8_t>& b) {
        uint32_t s = 0;
        for (uint8_t x : b)
            s += x;
        return s;
    }
    bool ErasedFrom(uint32_t from, uint32_t to) const {
        for (uint32_t i = from; i < to; ++i)
            if (st.buffer[i] != 0xFF) return false;
        return true;
    }
};

// Files made by the tools of each format from one known image, loaded and compared
// byte for byte.
TEST_F(Readers, ToolMadeFilesLoadByteForByte) {
    const auto image = RandomBytes(70000, 7); // over 64 KiB: HEX needs an extended address
    const std::string bin = WriteBytes("image.bin", image);
    struct Case {
        std::string name, command;
        uint32_t at;
    };
    const std::vector<Case> cases = {
        {"plain.hex", "objcopy -I binary -O ihex " + bin + " " + Path("plain.hex"), 0},
        {"moved.hex", "objcopy -I binary -O ihex --change-addresses 0x10000 " + bin + " " + Path("moved.hex"),
         0x10000},
        {"image.s19", "srec_cat " + bin + " -binary -o " + Path("image.s19") + " -motorola -address-length=2",
         0},
        {"image.S28",
         "srec_cat " + bin + " -binary -offset 0x20000 -o " + Path("image.S28") +
             " -motorola -address-length=3",
         0x20000},
        {"image.s37",
         "srec_cat " + bin + " -binary -offset 0x1000000 -o " + Path("image.s37") +
             " -motorola -address-length=4",
         0x1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "image.s19") {
            // 16-bit addresses hold only 64 KiB: this one gets the first part.
            const std::vector<uint8_t> part(image.begin(), image.begin() + 0x10000);
            WriteBytes("part.bin", part);
            Tool("srec_cat " + Path("part.bin") + " -binary -o " + Path(c.name) +
                 " -motorola -address-length=2");
            Chip(0x200000);
            Load(Path(c.name));
            ExpectStored(0, part);
            EXPECT_EQ(st.load.FileStartAddress, 0u);
            EXPECT_EQ(st.load.FileEndAddress, 0xFFFFu);
            EXPECT_EQ(st.load.FileAccSum, Sum(part));
            continue;
        }
        Tool(c.command);
        Chip(0x2000000);
        Load(Path(c.name));
        ExpectStored(c.at, image);
        EXPECT_TRUE(ErasedFrom(c.at + 70000, c.at + 80000));
        if (c.at) {
            EXPECT_TRUE(ErasedFrom(0, c.at));
        }
        EXPECT_EQ(st.load.FileStartAddress, c.at);
        EXPECT_EQ(st.load.FileEndAddress, c.at + 70000 - 1);
        EXPECT_EQ(st.load.FileDataSize, c.at + 70000);
        EXPECT_EQ(st.load.FileAccSum, Sum(image));
        EXPECT_TRUE(rig.ui.boxes.empty());
    }
}

// A file larger than one read, its line ends of every kind falling on both sides of the
// reads' edges, with records in order (the image is made ahead of them) and then records
// that go back into what was made ahead and before it: every byte lands where its record
// says, nothing else changes, and the sum is the records' own.
TEST_F(Readers, LargeHexFileOfMixedLineEndsLoadsEveryByte) {
    const auto image = RandomBytes(0x180000, 23); // 1.5 MiB in order: about 4.4 MB of text
    const char* const ends[] = {"\n", "\r\n", "\r", "\n", "\r\n"};
    std::string text;
    uint32_t sum = 0, base = ~0u;
    const auto record = [&](uint32_t at, const uint8_t* bytes, uint32_t n, size_t end) {
        if (at >> 16 != base) {
            const uint32_t high = base = at >> 16;
            const uint8_t ck = static_cast<uint8_t>(-(2 + 4 + (high >> 8) + (high & 0xFF)));
            text += Fmt(":02000004%0.4x%0.2x", high, uint32_t{ck}) + ends[end % 5];
        }
        uint32_t check = n + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::string line = Fmt(":%0.2x%0.4x00", n, at & 0xFFFF);
        for (uint32_t i = 0; i < n; ++i) {
            line += Fmt("%0.2x", uint32_t{bytes[i]});
            check += bytes[i];
            sum += bytes[i];
        }
        text += line + Fmt("%0.2x", uint32_t{static_cast<uint8_t>(-check)}) + ends[end % 5];
    };
    for (uint32_t at = 0, k = 0; at < image.size(); at += 16, ++k)
        record(at, image.data() + at, 16, k / 3);
    // Back into the window made ahead of the last in-order record, and far before it.
    const uint8_t late[] = {0x11, 0x22, 0x33, 0x44};
    record(0x180010, late, 4, 1);
    record(0x000100, late, 4, 2);
    text += ":00000001FF\n";
    ASSERT_GT(text.size(), size_t{3} << 20); // more than one read of the reader
    Write("mixed.hex", text);

    Chip(0x400000);
    Load(Path("mixed.hex"));
    std::vector<uint8_t> want = image;
    std::copy(late, late + 4, want.begin() + 0x100);
    ExpectStored(0, want);
    ExpectStored(0x180010, std::vector<uint8_t>(late, late + 4));
    EXPECT_TRUE(ErasedFrom(0x180000, 0x180010));
    EXPECT_TRUE(ErasedFrom(0x180014, 0x400000));
    EXPECT_EQ(st.load.FileStartAddress, 0u);
    EXPECT_EQ(st.load.FileEndAddress, 0x180013u);
    EXPECT_EQ(st.load.FileAccSum, sum);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(Readers, ToolMadeTiTxtLoadsWithItsConstantEnd) {
    const auto image = RandomBytes(3000, 11);
    const std::string bin = WriteBytes("image.bin", image);
    Tool("srec_cat " + bin + " -binary -offset 0xF000 -o " + Path("image.txt") + " -ti_txt");
    Chip(0x10000);
    Load(Path("image.txt"));
    ExpectStored(0xF000, image);
    EXPECT_EQ(st.load.FileStartAddress, 0xF000u);
    EXPECT_EQ(st.load.FileEndAddress, 0xFFFFu);
    EXPECT_EQ(st.load.FileAccSum, Sum(image));
}

TEST_F(Readers, BinaryFilesStopAtTheChipCapacity) {
    struct Case {
        size_t fileSize;
        uint32_t capacity;
        uint32_t end;
        size_t stored;
    };
    const Case cases[] = {
        {1000, 2048, 999, 1000},
        {3000, 2048, 2047, 2048},
        {0, 2048, 0xFFFFFFFF, 0},
        {1000, 0, 0xFFFFFFFF, 0}, // no chip chosen yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, capacity " << c.capacity);
        const auto bytes = RandomBytes(c.fileSize, 3);
        Chip(c.capacity);
        Load(WriteBytes("data.bin", bytes));
        EXPECT_EQ(st.load.FileEndAddress, c.end);
        EXPECT_EQ(st.load.FileDataSize, c.end + 1);
        ExpectStored(0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.stored)));
        EXPECT_TRUE(ErasedFrom(static_cast<uint32_t>(c.stored), 4096));
        EXPECT_EQ(st.load.FileAccSum,
                  Sum(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.stored))));
        EXPECT_EQ(st.load.RangeEnd, c.capacity - 1);
        EXPECT_EQ(st.load.DataLoaded, c.fileSize != 0) << "an empty file is no data to burn";
    }
}

TEST_F(Readers, LoadStartsFromAnErasedBufferAndRecordsTheFile) {
    Chip(2048);
    st.buffer[5000] = 0x12;
    Load(WriteBytes("first.dat", {1, 2, 3}));
    EXPECT_EQ(st.buffer[5000], 0xFF);
    EXPECT_EQ(st.panel.ProductEditX.text, Path("first.dat"));
    EXPECT_EQ(st.load.DataFileName, "first.dat");
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_EQ(rig.lines().front(), "> 14:03:27 Load object file : " + Path("first.dat"));
}

TEST_F(Readers, CancelledDialogChangesNothing) {
    Chip(2048);
    st.buffer[0] = 0x12;
    st.panel.LoadDataFile1.Click();
    EXPECT_EQ(st.buffer[0], 0x12);
    EXPECT_FALSE(st.load.DataLoaded);
    ASSERT_EQ(rig.files.asked.size(), 1u);
    EXPECT_EQ(rig.files.asked[0].filterIndex, 5);
    EXPECT_EQ(rig.files.asked[0].defaultExt, "*.Hex;*.S1*;*.Bin");
    EXPECT_EQ(
        rig.files.asked[0].filter,
        "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|All Motorola "
        "Hex Files(*.S19,*.Sxx)|*.S19;*.Sx|All Hex/Binary Files (*.Hex,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin");
}

// A stop on a bad line keeps what came before it, reads nothing after it, and tells the
// operator the line and the reason, in the log and in a box.
TEST_F(Readers, IntelHexStopsAtTheFirstUnusableLineAndSaysWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint8_t> stored; // at 0
        uint32_t end;
        uint32_t stopLine; // 0: no stop to tell
        const Message* reason;
    };
    const std::string rec0 = ":0400000001020304F2\n";
    const std::string rec1 = ":0400040005060708DE\n";
    const std::vector<Case> cases = {
        {"end line", rec0 + ":00000001FF\n" + rec1, {1, 2, 3, 4, 0xFF}, 3, 0, nullptr},
        {"lower-case end line is only a type 1 record",
         rec0 + ":00000001ff\n" + rec1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         7,
         0,
         nullptr},
        {"end line with trailing blank is a type 1 record",
         rec0 + ":00000001FF \r\n" + rec1,
         {1, 2, 3, 4, 5},
         7,
         0,
         nullptr},
        {"wrong checksum",
         rec0 + ":0400040005060708DF\n" + ":0400080009090909D0\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 0xFF},
         7,
         2,
         &msg::StopChecksum},
        {"empty line", rec0 + "\n" + rec1, {1, 2, 3, 4, 0xFF}, 3, 2, &msg::StopNoStartMark},
        {"blank lines before the next record",
         rec0 + "\n \n\n" + rec1,
         {1, 2, 3, 4, 0xFF},
         3,
         2,
         &msg::StopNoStartMark},
        {"blank lines at the end lose nothing",
         rec0 + rec1 + "\n \r\n\n",
         {1, 2, 3, 4, 5, 6, 7, 8},
         7,
         0,
         nullptr},
        {"no colon", rec0 + "0400040005060708DE\n", {1, 2, 3, 4, 0xFF}, 3, 2, &msg::StopNoStartMark},
        {"unknown type", rec0 + ":00000006FA\n" + rec1, {1, 2, 3, 4, 0xFF}, 3, 2, &msg::StopRecordType},
        {"segment record with an address",
         rec0 + ":02000102000Ff0\n" + rec1,
         {1, 2, 3, 4, 0xFF},
         3,
         2,
         &msg::StopAddressField},
        {"truncated line", rec0 + ":04000400050607\n" + rec1, {1, 2, 3, 4, 0xFF}, 3, 2, &msg::StopChecksum},
        {"outside the buffer on line 3",
         rec0 + ":020000040830C2\n" + ":0400000001020304F2\n",
         {1, 2, 3, 4},
         3,
         3,
         &msg::StopOutsideBuffer},
        {"lower-case digits", ":04000000abcdef0194\n", {0xAB, 0xCD, 0xEF, 0x01}, 3, 0, nullptr},
        {"no final line end", rec0 + ":0400040005060708DE", {1, 2, 3, 4, 5, 6, 7, 8}, 7, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(2048);
        rig.ui.boxes.clear();
        const std::string path = Write("t.hex", c.text);
        Load(path);
        ExpectStored(0, c.stored);
        EXPECT_EQ(st.load.FileStartAddress, 0u);
        EXPECT_EQ(st.load.FileEndAddress, c.end);
        EXPECT_TRUE(st.load.DataLoaded);
        if (c.stopLine == 0) {
            EXPECT_TRUE(rig.ui.boxes.empty());
            continue;
        }
        const std::string told = Fmt(msg::LoadStopped.en, path.c_str(), c.stopLine, c.reason->en);
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].text, told);
        EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 " + told), rig.lines().end())
            << "the stop is in the log too";
    }
}

// A file that holds no data byte is no data, whatever its format: the operator hears so,
// and neither the operations nor the save take the erased buffer for an image.
TEST_F(Readers, FilesWithoutDataSayNoAndLeaveNoDataLoaded) {
    struct Case {
        const char* name;
        std::string text;
        const char* told; // the start of the one box
    };
    const std::vector<Case> cases = {
        {"end.hex", ":00000001FF\n", "Data file"},
        {"address.hex", ":020000040001F9\n:00000001FF\n", "Data file"},
        {"header.s19", "S00600004844521B\nS9030000FC\n", "Data file"},
        {"empty.s19", "", "Data file"},
        {"bad.hex", ":10000000ZZ\n", "Data file"},
        // Data records, but none with a byte in it, at 0 and above.
        {"zero-count.hex", ":0000000000\n:00000001FF\n", "Data file"},
        {"zero-count-high.hex", ":00001000F0\n:020000040001F9\n:0000000000\n", "Data file"},
        {"zero-count.s19", "S1030100FB\nS9030000FC\n", "Data file"},
        {"address-only.txt", "@F000\nq\n", "Data file"},
        {"empty.txt", "", "Data file"},
        {"empty.bin", "", "Data file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chip(2048);
        rig.ui.boxes.clear();
        const std::string path = Write(c.name, c.text);
        Load(path);
        EXPECT_FALSE(st.load.DataLoaded);
        ASSERT_EQ(rig.ui.boxes.size(), 1u) << "one message, not two";
        if (std::string(c.name) == "bad.hex")
            EXPECT_EQ(rig.ui.boxes[0].text, Fmt(msg::LoadStopped.en, path.c_str(), 1u, msg::StopChecksum.en));
        else
            EXPECT_EQ(rig.ui.boxes[0].text, Fmt(msg::NoDataInFile.en, path.c_str()));
        rig.files.answers.push_back(Path("out.bin"));
        st.panel.SpdBtnSave.Click();
        EXPECT_EQ(rig.ui.boxes.back().text, "No data to be saved!");
        rig.files.answers.clear();
    }
    // One data byte is enough, in each format.
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, std::string>>{{"one.hex", ":0000000000\n:0100000001FE\n"},
                                                          {"one.s19", "S1040100FFFB\n"},
                                                          {"one.txt", "@0\n01\nq\n"},
                                                          {"one.bin", "x"}}) {
        SCOPED_TRACE(name);
        Chip(2048);
        rig.ui.boxes.clear();
        Load(Write(name, text));
        EXPECT_TRUE(st.load.DataLoaded);
        EXPECT_TRUE(rig.ui.boxes.empty());
    }
}

// The Chinese edition says the same in its own words.
TEST_F(Readers, NoDataIsToldInTheChineseEdition) {
    Rig cn(Edition::Chinese);
    Station& s = cn.st();
    s.chip.ChipCapacity = s.chip.ChipSize = 2048;
    const std::string path = Write("none.hex", ":0000000000\n");
    cn.files.answers.push_back(path);
    s.panel.SpdBtnOpen.Click();
    EXPECT_FALSE(s.load.DataLoaded);
    ASSERT_EQ(cn.ui.boxes.size(), 1u);
    EXPECT_EQ(cn.ui.boxes[0].text, "数据文件\"" + path + "\"中没有数据，未加载数据！");
}

TEST_F(Readers, IntelHexAddressRecordsAndBounds) {
    Chip(0);
    // Segment base 0x1000 * 16, then linear base 0x0001 << 16; capacity 0 limits nothing.
    Load(Write("t.hex", ":020000021000EC\n:02000000AABB99\n:020000040001F9\n:02001000CCDD45\n"));
    EXPECT_EQ(st.buffer[0x10000], 0xAA);
    EXPECT_EQ(st.buffer[0x10001], 0xBB);
    EXPECT_EQ(st.buffer[0x10010], 0xCC);
    EXPECT_EQ(st.load.FileStartAddress, 0x10000u);
    EXPECT_EQ(st.load.FileEndAddress, 0x10011u);

    // A record that would reach past the buffer stores nothing and ends the load.
    DataBuffer& buf = st.buffer;
    uint32_t base = 0x08200000, end = 0, start = 0xFFFFFFFF, acc = 0;
    EXPECT_EQ(ParseIntelHexRecord(":02000000AABB99", buf, base, end, start, acc),
              RecordResult::OutsideBuffer);
    EXPECT_EQ(ParseIntelHexRecord(":01000000AA55", buf, base, end, start, acc), RecordResult::Accepted);
    EXPECT_EQ(buf[0x08200000], 0xAA);
    base = 0xFFFF0000;
    EXPECT_EQ(ParseIntelHexRecord(":01FFFF00AA57", buf, base, end, start, acc), RecordResult::OutsideBuffer);
    EXPECT_EQ(acc, 0xAAu);

    Load(Write("empty.hex", ":00000001FF\n"));
    EXPECT_EQ(st.load.FileStartAddress, 0xFFFFFFFFu);
    EXPECT_EQ(st.load.FileEndAddress, 0u);
}

TEST_F(Readers, SRecordsFollowTheHexReadersRules) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint8_t> stored; // at 0x100
        uint32_t start, end;
    };
    const std::string s0 = "S00600004844521B\n";
    const std::string a = "S107010001020304ED\n";
    const std::string b = "S107010405060708D9\n";
    const std::vector<Case> cases = {
        {"header, data and end",
         s0 + a + b + "S5030002FA\nS9030000FC\n",
         {1, 2, 3, 4, 5, 6, 7, 8},
         0x100,
         0x107},
        {"S9 does not end the reading", a + "S9030000FC\n" + b, {1, 2, 3, 4, 5, 6, 7, 8}, 0x100, 0x107},
        {"bad checksum stores nothing of its line",
         a + "S107010405060708DA\n" + b,
         {1, 2, 3, 4, 0xFF},
         0x100,
         0x103},
        {"S4 is no record", a + "S4030000FC\n" + b, {1, 2, 3, 4, 0xFF}, 0x100, 0x103},
        {"blank line", a + "\n" + b, {1, 2, 3, 4, 0xFF}, 0x100, 0x103},
        {"short count", a + "S1020100FC\n" + b, {1, 2, 3, 4, 0xFF}, 0x100, 0x103},
        {"line shorter than its count", a + "S107010405060708\n" + b, {1, 2, 3, 4, 0xFF}, 0x100, 0x103},
        {"lower-case digits, CR LF", "S1070100abcdef018f\r\n", {0xAB, 0xCD, 0xEF, 0x01}, 0x100, 0x103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(2048);
        rig.ui.boxes.clear();
        const std::string path = Write("t.mot", c.text);
        Load(path);
        ExpectStored(0x100, c.stored);
        EXPECT_EQ(st.load.FileStartAddress, c.start);
        EXPECT_EQ(st.load.FileEndAddress, c.end);
        if (c.stored.back() != 0xFF) {
            EXPECT_TRUE(rig.ui.boxes.empty());
        } else {
            // Every stop here is on line 2, the line after the first record.
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].text.rfind("Data file \"" + path + "\", line 2: ", 0), 0u)
                << rig.ui.boxes[0].text;
        }
    }
    Chip(2048);
    rig.ui.boxes.clear();
    Load(Write("t.mot", a + "S107010405060708DA\n"));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text,
              Fmt(msg::LoadStopped.en, Path("t.mot").c_str(), 2u, msg::StopChecksum.en));
    rig.ui.boxes.clear();
    Load(Write("t.mot", a + "S4030000FC\n"));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text,
              Fmt(msg::LoadStopped.en, Path("t.mot").c_str(), 2u, msg::StopRecordType.en));
    uint32_t end = 0, start = 0xFFFFFFFF, acc = 0;
    EXPECT_EQ(ParseSRecord("S30508200000D2", st.buffer, end, start, acc), RecordResult::Accepted);
    EXPECT_EQ(ParseSRecord("S30608200000AA27", st.buffer, end, start, acc), RecordResult::Accepted);
    EXPECT_EQ(ParseSRecord("S30608200001AA26", st.buffer, end, start, acc), RecordResult::OutsideBuffer);
    EXPECT_EQ(acc, 0xAAu);
    EXPECT_EQ(start, 0x08200000u);
}

TEST_F(Readers, ExtensionsChooseTheReader) {
    EXPECT_EQ(KindOfPath("/a/b.hex"), DataFileKind::IntelHex);
    EXPECT_EQ(KindOfPath("/a/b.HeX"), DataFileKind::IntelHex);
    EXPECT_EQ(KindOfPath("/a/b.txt"), DataFileKind::TiTxt);
    // Every name the dialog's S-record patterns (*.S19;*.Sx and *.S1*) let through.
    for (const char* p : {"x.s19", "x.S28", "x.s37", "x.s", "x.srec", "x.MOT", "x.s1", "x.S1", "x.Sx", "x.SX",
                          "x.sxx", "x.S10", "x.s1f"})
        EXPECT_EQ(KindOfPath(p), DataFileKind::SRecord) << p;
    for (const char* p : {"x.bin", "x.s2", "x", "dir.hex/x", "x.hex.bak", "x.s1/y", "x.sy"})
        EXPECT_EQ(KindOfPath(p), DataFileKind::Binary) << p;

    // And the reader is the S-record one: a file named for a dialog pattern loads its
    // records, not its characters.
    Chip(2048);
    for (const char* name : {"image.S1", "image.Sx", "image.s1x"}) {
        SCOPED_TRACE(name);
        Load(Write(name, "S107010001020304ED\n"));
        ExpectStored(0x100, {1, 2, 3, 4});
        EXPECT_EQ(st.buffer[0], 0xFF);
    }
}

// A TI-TXT line with anything but digits and spaces stops the load there, with the line
// and the reason; nothing of that line is stored.
TEST_F(Readers, TiTxtWithCharactersThatAreNotHexDigitsSaysWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint8_t> stored; // at 0x100
        uint32_t stopLine;
    };
    const std::vector<Case> cases = {
        {"a letter in a data line", "@100\n01 02\n03 G4\n05\n", {1, 2, 0xFF}, 3},
        {"a tab between the pairs", "@100\n01\t02\n", {0xFF}, 2},
        {"a letter in an address line", "@100\n01\n@10X\n02\n", {1, 0xFF}, 3},
        {"a blank inside an address", "@1 00\n01\n", {0xFF}, 1},
        {"text that is no TI-TXT at all", "Hello\n", {0xFF}, 1},
        {"trailing blanks are fine", "@100 \n01 02 \nq\n", {1, 2, 0xFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(0x10000);
        rig.ui.boxes.clear();
        const std::string path = Write("t.txt", c.text);
        Load(path);
        ExpectStored(0x100, c.stored);
        if (c.stopLine == 0) {
            EXPECT_TRUE(rig.ui.boxes.empty());
            continue;
        }
        const std::string told = Fmt(msg::LoadStopped.en, path.c_str(), c.stopLine, msg::StopNotHexDigit.en);
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].text, told);
        EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 " + told), rig.lines().end());
    }
}

// A binary file longer than the chip: the chip's worth is loaded and the operator hears
// how much was left out; a file that fits says nothing.
TEST_F(Readers, BinaryLargerThanTheChipSaysHowMuchWasLeftOut) {
    const auto image = RandomBytes(3000, 3);
    const std::string path = WriteBytes("big.bin", image);
    Chip(2048);
    Load(path);
    ExpectStored(0, std::vector<uint8_t>(image.begin(), image.begin() + 2048));
    const std::string told = Fmt(msg::FileLargerThanChip.en, path.c_str(), "2048", "952");
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, told);
    EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 " + told), rig.lines().end());
    EXPECT_TRUE(st.load.DataLoaded);

    rig.ui.boxes.clear();
    Chip(4096);
    Load(path);
    EXPECT_TRUE(rig.ui.boxes.empty());
    Chip(3000);
    Load(path);
    EXPECT_TRUE(rig.ui.boxes.empty()) << "exactly the chip's size";
}

// Records beyond the chip's end are in no image the chip gets: each format tells how much
// was loaded and how much left out, as the binary reader does, and keeps what fits.
TEST_F(Readers, RecordsBeyondTheChipSayHowMuchWasLeftOut) {
    const auto image = RandomBytes(3000, 21);
    const std::string bin = WriteBytes("image.bin", image);
    Tool("objcopy -I binary -O ihex " + bin + " " + Path("big.hex"));
    Tool("objcopy -I binary -O ihex --change-addresses 0x10000 " + bin + " " + Path("high.hex"));
    Tool("srec_cat " + bin + " -binary -o " + Path("big.s19") + " -motorola -address-length=2");
    Tool("srec_cat " + bin + " -binary -o " + Path("big.txt") + " -ti_txt");
    struct Case {
        std::string name;
        uint32_t capacity;
        uint64_t loaded, leftOut; // leftOut 0: nothing to tell
    };
    const std::vector<Case> cases = {
        {"big.hex", 2048, 2048, 952},   {"big.hex", 3000, 3000, 0},       {"big.hex", 4096, 3000, 0},
        {"high.hex", 0x10000, 0, 3000}, {"high.hex", 0x10800, 2048, 952}, {"big.s19", 2048, 2048, 952},
        {"big.s19", 3000, 3000, 0},     {"big.txt", 2048, 2048, 952},     {"big.txt", 3000, 3000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", capacity " << c.capacity);
        Chip(c.capacity);
        rig.ui.boxes.clear();
        const std::string path = Path(c.name);
        Load(path);
        EXPECT_EQ(st.load.FileBytesLeftOut, c.leftOut);
        EXPECT_TRUE(st.load.DataLoaded);
        const uint32_t at = c.name == "high.hex" ? 0x10000 : 0;
        ExpectStored(at, image);
        if (c.leftOut == 0) {
            EXPECT_TRUE(rig.ui.boxes.empty());
            continue;
        }
        const std::string told = Fmt(msg::FileLargerThanChip.en, path.c_str(),
                                     std::to_string(c.loaded).c_str(), std::to_string(c.leftOut).c_str());
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].text, told);
        EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 " + told), rig.lines().end());
    }

    // A byte stored twice is counted twice, as the file sum counts it; a line that
    // crosses the chip's end is split there.
    Chip(0x10);
    rig.ui.boxes.clear();
    Load(Write("twice.txt", "@E\n01 02 03\n@F\n04 05\n"));
    EXPECT_EQ(st.load.FileBytesLeftOut, 2u);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, Fmt(msg::FileLargerThanChip.en, Path("twice.txt").c_str(), "3", "2"));

    // The next load that fits clears the count.
    Chip(2048);
    Load(Write("small.hex", ":0100000001FE\n"));
    EXPECT_EQ(st.load.FileBytesLeftOut, 0u);
}

// A TI-TXT address that does not fit in 32 bits would wrap round and put its data
// somewhere else; the load stops at that line and says why.
TEST_F(Readers, TiTxtAddressWiderThan32BitsStopsTheLoad) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t at;
        std::vector<uint8_t> stored;
        uint32_t stopLine; // 0: no stop
    };
    const std::vector<Case> cases = {
        {"nine digits", "@100000010\n01 02\nq\n", 0x10, {0xFF, 0xFF}, 1},
        {"after good data", "@100\n01\n@1FFFFFFFF\n02\n", 0x100, {0x01, 0xFF}, 3},
        {"many digits", "@10000000000000000000000010\n01\n", 0x10, {0xFF}, 1},
        {"leading zeros fit", "@000000010\n01 02\n", 0x10, {0x01, 0x02}, 0},
        {"the top address fits", "@0FFFFFFFF\n01\n", 0, {0xFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(0x10000);
        rig.ui.boxes.clear();
        const std::string path = Write("t.txt", c.text);
        Load(path);
        ExpectStored(c.at, c.stored);
        const std::string told =
            Fmt(msg::LoadStopped.en, path.c_str(), c.stopLine, msg::StopAddressTooWide.en);
        const bool toldIt = std::find_if(rig.ui.boxes.begin(), rig.ui.boxes.end(),
                                         [&](const auto& b) { return b.text == told; }) != rig.ui.boxes.end();
        EXPECT_EQ(toldIt, c.stopLine != 0);
        if (c.stopLine) {
            EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 " + told),
                      rig.lines().end());
        }
    }
}

TEST_F(Readers, TiTxtEdges) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t at;
        std::vector<uint8_t> stored;
        uint32_t start;
    };
    std::string longLine;
    for (int i = 0; i < 100; ++i)
        longLine += "5A ";
    const std::vector<Case> cases = {
        {"the three-line file", "@F000\n31 40 00 03\nq\n", 0xF000, {0x31, 0x40, 0x00, 0x03}, 0xF000},
        {"data before any address line goes to 0", "11 22\n@0010\n33\n", 0, {0x11, 0x22}, 0x10},
        {"q ends the reading", "@0\n01\nq\n02\n", 0, {0x01, 0xFF}, 0},
        {"indented lines, lower case", "  @f000\r\n  ab cd\r\n", 0xF000, {0xAB, 0xCD}, 0xF000},
        {"pairs need no blanks", "@20\nA1B2C3\n", 0x20, {0xA1, 0xB2, 0xC3}, 0x20},
        {"a lone last digit is no byte", "@20\nA1 B\n@21\n", 0x20, {0xA1, 0xFF}, 0x20},
        {"lowest address line is the start", "@200\n01\n@100\n02\n", 0x100, {0x02}, 0x100},
        {"a line longer than 255 characters is read whole", "@0\n" + longLine + "\n", 0,
         std::vector<uint8_t>(100, 0x5A), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip(0x10000);
        Load(Write("t.txt", c.text));
        ExpectStored(c.at, c.stored);
        EXPECT_EQ(st.load.FileStartAddress, c.start);
        EXPECT_EQ(st.load.FileEndAddress, 0xFFFFu);
    }
    // Bytes addressed past the buffer are dropped; those inside are kept.
    Chip(0x10000);
    Load(Write("edge.txt", "@8200000\nAA BB CC\n@FFFFFFFF\nDD\n"));
    EXPECT_EQ(st.buffer[0x8200000], 0xAA);
    EXPECT_EQ(st.load.FileAccSum, 0xAAu);
    // The write address does not wrap round to the start of the buffer.
    Load(Write("wrap.txt", "@FFFFFFFF\nDD EE\n"));
    EXPECT_EQ(st.buffer[0], 0xFF);
    EXPECT_EQ(st.load.FileAccSum, 0u);
}

TEST_F(Readers, FilesThatCannotBeReadEndTheLoadWithTheReason) {
    Chip(2048);
    Load(Path("missing.hex"));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(rig.ui.boxes[0].text,
              "Cannot open file \"" + Path("missing.hex") + "\": No such file or directory");

    std::filesystem::create_directories(dir / "folder.txt");
    Load(Path("folder.txt"));
    ASSERT_EQ(rig.ui.boxes.size(), 2u);
    EXPECT_EQ(rig.ui.boxes[1].text, "Cannot read file \"" + Path("folder.txt") + "\": Is a directory");

    // The binary reader has its own message, and the load report still runs.
    const size_t lines = rig.lines().size();
    Load(Path("missing.bin"));
    ASSERT_EQ(rig.ui.boxes.size(), 3u);
    EXPECT_EQ(rig.ui.boxes[2].icon, BoxIcon::Information);
    EXPECT_EQ(rig.ui.boxes[2].text, "Read File Data Error!");
    EXPECT_GT(rig.lines().size(), lines + 3);
}

TEST(ConvertPagedLayout, MovesMainDataAndSpareBytesApart) {
    Rig rig;
    DataBuffer& buf = rig.st().buffer;
    for (uint32_t p = 0; p < 4096; ++p)
        for (uint32_t j = 0; j < 528; ++j)
            buf[p * 528 + j] = static_cast<uint8_t>(p * 7 + j);
    const uint8_t keep = buf[0x210000];
    ConvertPagedLayout(buf);
    for (uint32_t p : {0u, 1u, 2u, 4095u}) {
        for (uint32_t j : {0u, 1u, 511u})
            EXPECT_EQ(buf[p * 512 + j], static_cast<uint8_t>(p * 7 + j));
        for (uint32_t j : {0u, 15u})
            EXPECT_EQ(buf[0x200000 + p * 16 + j], static_cast<uint8_t>(p * 7 + 512 + j));
    }
    EXPECT_EQ(buf[0x210000], keep);
}

TEST(HexDigits, AnyCharacterGivesAByte) {
    // Long records take the vector path: every character must convert as the rule says.
    Rig rig;
    DataBuffer& buf = rig.st().buffer;
    std::mt19937 gen(5);
    for (int round = 0; round < 20; ++round) {
        std::string line = ":2000000000";
        for (int i = 0; i < 64; ++i) {
            char c;
            do
                c = static_cast<char>(gen());
            while (c == '\n' || c == '\r');
            line += c;
        }
        line += "00";
        uint32_t base = 0, end = 0, start = 0xFFFFFFFF, acc = 0;
        ParseIntelHexRecord(line, buf, base, end, start, acc);
        uint32_t sum = 0;
        for (int i = 0; i < 32; ++i) {
            const uint8_t want =
                HexByteValue(line[static_cast<size_t>(9 + 2 * i)], line[static_cast<size_t>(10 + 2 * i)]);
            ASSERT_EQ(buf[static_cast<uint32_t>(i)], want) << round << ":" << i;
            sum += want;
        }
        EXPECT_EQ(acc, sum);
    }

    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('Z'), 35);
    EXPECT_EQ(HexDigitValue(' '), static_cast<uint8_t>(32 - 48));
    EXPECT_EQ(HexByteValue('a', 'B'), 0xAB);
    EXPECT_EQ(HexByteValue('G', '0'), static_cast<uint8_t>(16 * 16));
}

// The fast check routines against the one-step-per-byte definitions.
TEST(Checksums, MatchTheirDefinitions) {
    const auto bytes = RandomBytes(5000, 99);
    auto plainCrc = [&](uint32_t first, uint32_t last) {
        uint32_t crc = 0;
        for (uint64_t i = first; i <= last; ++i)
            crc = ((crc >> 1) ^ bytes[i] ^ ((crc & 1) ? 0x4A12u : 0u)) & 0xFFFF;
        return static_cast<uint16_t>(crc);
    };
    for (uint32_t first : {0u, 1u, 7u, 100u})
        for (uint32_t len : {1u, 15u, 16u, 17u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 4096u, 4899u}) {
            const uint32_t last = first + len - 1;
            EXPECT_EQ(PacketCrc(bytes.data(), first, last), plainCrc(first, last)) << first << "+" << len;
            uint32_t sum = 0;
            for (uint32_t i = first; i <= last; ++i)
                sum += bytes[i];
            EXPECT_EQ(AccSum32(bytes.data(), first, last), sum);
        }
    EXPECT_EQ(PacketCrc(bytes.data(), 10, 9), 0);
    EXPECT_EQ(AccSum32(bytes.data(), 10, 9), 0u);
    EXPECT_EQ(PacketCrc(bytes.data(), 0x1000000, 0x1000001), 0);
    // The 32-bit sum wraps as the byte loop's does: 17 MiB of 0xFF is past 2^32.
    const std::vector<uint8_t> full(17u << 20, 0xFF);
    EXPECT_EQ(AccSum32(full.data(), 0, static_cast<uint32_t>(full.size() - 1)),
              static_cast<uint32_t>(uint64_t{full.size()} * 0xFF));
    EXPECT_EQ(AccSum32(full.data(), 3, static_cast<uint32_t>(full.size() - 2)),
              static_cast<uint32_t>(uint64_t{full.size() - 4} * 0xFF));
}

} // namespace
} // namespace tqv::test
