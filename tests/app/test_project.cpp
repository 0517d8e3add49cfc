#include "app/project.h"
#include "core/format.h"
#include "data/data_fixture.h"
#include "data/project_file.h"
#include "support/catalogue_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tqv {
namespace {

using test::Box;

// A station with a chip dialog that the test answers.
struct Desk {
    test::Rig rig;
    test::RowChooser chooser;
    Station& st = rig.st();
    Desk() { st.chipChooser = &chooser; }
    void Choose(std::string_view caption) {
        chooser.answers.push_back(test::CatalogueRow(caption));
        st.panel.DevButton.Click();
    }
    void Save(const std::string& path) {
        rig.files.answers.push_back(path);
        st.panel.SaveToBrenikProject.Click();
    }
    void Load(const std::string& path) {
        rig.files.answers.push_back(path);
        st.panel.LoadFromBrenikProject.Click();
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : st.panel.InfoMemo.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<Box> ErrorBoxes() const {
        std::vector<Box> out;
        for (const Box& b : rig.ui.boxes)
            if (b.icon == BoxIcon::Error) out.push_back(b);
        return out;
    }
};

// Where the parts of a project file stand, found by walking its strings as a reader
// would; every offset of the settings block is relative to `block`.
struct Layout {
    size_t name, path, block, sn, filler, gain, addr, fields, mark, key, data, trailer;
    static uint16_t Len(const std::vector<uint8_t>& f, size_t at) {
        return static_cast<uint16_t>(f.at(at) | f.at(at + 1) << 8);
    }
    static std::string Str(const std::vector<uint8_t>& f, size_t at) {
        const uint16_t n = Len(f, at);
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>(f.at(at + 2 + i) ^ ProjectStringKey(n));
        return s;
    }
    explicit Layout(const std::vector<uint8_t>& f) {
        name = 24;
        path = name + Len(f, name) + 3;
        block = path + Len(f, path) + 3;
        sn = block + 173;
        filler = sn + Len(f, sn) + 3;
        gain = filler + Len(f, filler) + 3;
        addr = gain + Len(f, gain) + 3;
        fields = addr + Len(f, addr) + 3;
        mark = fields + 1 + 1 + 1 + 4 + 2 + 16;
        key = mark + 9;
        data = key + 2;
        trailer = f.size() - 1024;
    }
    // The bytes a save draws at random (filler, key, and the data under the key).
    std::vector<std::pair<size_t, size_t>> RandomParts() const {
        return {{18, 24},
                {block + 56, block + 60},
                {block + 79, block + 111},
                {block + 135, block + 167},
                {fields + 9, fields + 25},
                {key, trailer + 1024}};
    }
};

void PutU32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

class Project : public test::DataDir {
protected:
    // A 32 KiB I2C job with random data and every setting off its start value.
    void MakeJob(Desk& d, const char* chip = "24xx256", size_t dataBytes = 32 * 1024) {
        d.Choose(chip);
        image = test::RandomBytes(dataBytes, 7);
        d.rig.files.answers.push_back(WriteBytes("image.bin", image));
        d.st.panel.SpdBtnOpen.Click();
        Panel& p = d.st.panel;
        p.CheckBoxSN.SetChecked(true);
        p.SNEdit.SetText("0x12345678");
        p.GainEdit.SetText("0x02");
        p.AddrEdit.SetText("0x00007FF0");
        p.ChkBoxPCSN.SetChecked(true);
        p.SNOrderChk.SetChecked(true);
        p.ChkBoxStrSN.SetChecked(true);
        p.ChkBoxNumb.SetChecked(true);
        p.SpinEditNumb.SetValue(25);
        p.CheckBoxAut.SetChecked(true);
        p.SpinEditIn.SetValue(800);
        p.SpinEditOut.SetValue(1200);
        p.RadioGroupSpd.SetIndex(1);
        p.RadioGpVolt.SetIndex(1);
        d.st.chip.StatusBytes = {1, 2, 3, 4, 5, 6, 7, 8};
        d.st.chip.IdByte1 = 0xEF;
        d.st.chip.IdByte2 = 0x40;
        d.st.chip.DeviceAddress = 0xA4;
        d.st.chip.EepromProtect = 3;
        d.st.config.SettingsReserved = 9;
        d.st.project.ProjectReserved2 = 0x77;
    }
    // The file a save of that job writes to name in the directory, to be changed and loaded.
    std::vector<uint8_t> SavedJob(const std::string& name) {
        Desk a;
        MakeJob(a);
        a.Save(Path(name));
        return ReadBytes(Path(name));
    }
    std::vector<uint8_t> image;
};

TEST_F(Project, SaveAndLoadRestoreTheWholeJob) {
    Desk a;
    MakeJob(a);
    const std::string path = Path("job.BNP");
    a.Save(path);
    const std::string saved = "Brenik Project file of " + path + " has been saved!";
    ASSERT_FALSE(a.rig.ui.boxes.empty());
    EXPECT_EQ(a.rig.ui.boxes.back().text, saved);
    EXPECT_EQ(a.rig.ui.boxes.back().icon, BoxIcon::Information);
    ASSERT_FALSE(a.st.panel.InfoMemo.lines.empty());
    EXPECT_EQ(a.st.panel.InfoMemo.lines.back(), "> 14:03:27 " + saved);
    ASSERT_FALSE(a.rig.files.asked.empty());
    EXPECT_EQ(a.rig.files.asked.back().filter, "All Brenik Project Files(*.BNP)|*.BNP");
    EXPECT_EQ(a.rig.files.asked.back().defaultExt, "*.BNP");

    Desk b;
    b.Load(path);
    ASSERT_FALSE(b.rig.files.asked.empty());
    EXPECT_EQ(b.rig.files.asked.back().filter, "All Brenik Project Files (*.BNP)|*.BNP");
    EXPECT_TRUE(b.ErrorBoxes().empty());
    EXPECT_TRUE(b.Logged("> 14:03:27 Load Project file \"" + path + "\""));
    EXPECT_TRUE(b.Logged("Chip \"24xx256\" is selectd."));
    const Station& x = a.st;
    const Station& y = b.st;
    EXPECT_EQ(y.panel.MCUNameEdit.text, "24xx256");
    EXPECT_EQ(y.chip.ChipName, "24xx256");
    EXPECT_EQ(y.panel.ProductEditX.text, x.panel.ProductEditX.text);
    EXPECT_EQ(y.chip.FamilyCode, x.chip.FamilyCode);
    EXPECT_EQ(y.chip.VariantCode, x.chip.VariantCode);
    EXPECT_EQ(y.chip.ChipSize, 32u * 1024);
    EXPECT_EQ(y.chip.SizeKiB, 32u);
    EXPECT_EQ(y.chip.PageSize, x.chip.PageSize);
    EXPECT_EQ(y.chip.I2cAddrMode, x.chip.I2cAddrMode);
    EXPECT_EQ(y.chip.StatusBytes, x.chip.StatusBytes);
    EXPECT_EQ(y.chip.IdByte1, 0xEF);
    EXPECT_EQ(y.chip.IdByte2, 0x40);
    EXPECT_EQ(y.chip.DeviceAddress, 0xA4); // the file's, over the I2C panel's 0xA0
    EXPECT_EQ(y.chip.EepromProtect, 3);
    EXPECT_EQ(y.config.SettingsReserved, 9);
    EXPECT_EQ(y.config.OptionFlags, x.config.OptionFlags);
    EXPECT_EQ(y.project.ProjectReserved1, 0);
    EXPECT_EQ(y.project.ProjectReserved2, 0x77);
    for (auto [mine, theirs] :
         {std::pair{&y.panel.SNEdit, &x.panel.SNEdit}, std::pair{&y.panel.GainEdit, &x.panel.GainEdit},
          std::pair{&y.panel.AddrEdit, &x.panel.AddrEdit}})
        EXPECT_EQ(mine->text, theirs->text) << mine->name;
    EXPECT_EQ(y.panel.SNEdit.text, "0x12345678");
    for (const char* name :
         {"CheckBoxSN", "ChkBoxPCSN", "SNOrderChk", "ChkBoxStrSN", "ChkBoxNumb", "CheckBoxAut"})
        EXPECT_TRUE(static_cast<const Check*>(y.panel.Find(name))->checked) << name;
    EXPECT_TRUE(y.panel.SNEdit.enabled); // the S/N box's click handler ran
    EXPECT_EQ(y.panel.SpinEditNumb.value, 25);
    EXPECT_EQ(y.panel.SpinEditIn.value, 800);
    EXPECT_EQ(y.panel.SpinEditOut.value, 1200);
    EXPECT_EQ(y.panel.RadioGroupSpd.index, 1);
    EXPECT_EQ(y.panel.RadioGpVolt.index, 1);
    EXPECT_TRUE(b.Logged("5.0V Interface is selected!"));
    EXPECT_TRUE(y.load.ChipSelected);
    EXPECT_TRUE(y.load.DataLoaded);
    EXPECT_EQ(y.load.RangeStart, 0u);
    EXPECT_EQ(y.load.RangeEnd, 0x7FFFu);
    EXPECT_EQ(y.load.FileEndAddress, 0x7FFFu);
    EXPECT_EQ(0, std::memcmp(y.buffer.data(), image.data(), image.size()));
    EXPECT_EQ(y.buffer[0x8000], 0xFF);
    // The load report recomputed the checksums from the data.
    EXPECT_EQ(y.sums.ChipAcc32, x.sums.ChipAcc32);
    EXPECT_EQ(y.sums.ChipCrc16, x.sums.ChipCrc16);
    EXPECT_TRUE(b.Logged("Chip End Address   = 0x007FFF."));
}

TEST_F(Project, TheFileHoldsEachFieldAtItsPlace) {
    Desk a;
    MakeJob(a);
    a.st.sums.ChipAcc16 = 0x1234;
    a.st.sums.ChipCrc16 = 0xABCD;
    a.st.chip.EraseTime = 0x0BB8;
    a.st.project.ProjectReserved1 = 0x31;
    const std::string path = Path("job.BNP");
    a.Save(path);
    const std::vector<uint8_t> f = ReadBytes(path);
    const Layout at(f);

    EXPECT_EQ(f[0], 0xA5);
    EXPECT_EQ(f[1], 0x5A);
    EXPECT_EQ(Layout::Str(f, 2), "TolvanPJV1-QV");
    EXPECT_EQ(Layout::Len(f, 2), 13);
    EXPECT_EQ(Layout::Str(f, at.name), "24xx256");
    EXPECT_EQ(Layout::Str(f, at.path), Path("image.bin"));
    EXPECT_EQ(Layout::Str(f, at.sn), "0x12345678");
    EXPECT_EQ(Layout::Str(f, at.filler), "0x00000000");
    EXPECT_EQ(Layout::Str(f, at.gain), "0x02");
    EXPECT_EQ(Layout::Str(f, at.addr), "0x00007FF0");
    EXPECT_EQ(Layout::Str(f, at.mark), "MAINFL");
    for (size_t s : {size_t{2}, at.name, at.path, at.sn, at.filler, at.gain, at.addr, at.mark})
        EXPECT_EQ(f[s + 2 + Layout::Len(f, s)], 0) << "terminator of the string at " << s;

    const ChipProfile& c = a.st.chip;
    const Panel& p = a.st.panel;
    struct Field {
        size_t offset; // in the settings block
        std::vector<uint8_t> bytes;
    } fields[] = {
        {0, {0x34, 0x12}},
        {2, {0xCD, 0xAB}},
        {4, std::vector<uint8_t>(12, 0)},
        {16, {32, 0}},
        {18, {static_cast<uint8_t>(c.PageSize), static_cast<uint8_t>(c.PageSize >> 8)}},
        {20, {0x00, 0x20}}, // ProfileReserved2 8192
        {22, std::vector<uint8_t>(8, 0)},
        {30, {0xB8, 0x0B}},
        {32, {0, 0, 0, 0}},
        {36, {0xFF, 0x7F, 0, 0}},
        {40, {0x00, 0x80, 0, 0}},
        {44, std::vector<uint8_t>(12, 0)},
        {60, {32, 160, c.VariantCode}},
        {63, {1, 2, 3, 4, 5, 6, 7, 8}},
        {71, {3, 9, 0, 0}},
        {75,
         {static_cast<uint8_t>(a.st.sums.ChipAcc32), static_cast<uint8_t>(a.st.sums.ChipAcc32 >> 8),
          static_cast<uint8_t>(a.st.sums.ChipAcc32 >> 16), static_cast<uint8_t>(a.st.sums.ChipAcc32 >> 24)}},
        {111, {0x31, 0x77, a.st.config.OptionFlags, c.I2cAddrMode, 0xA4, 0, 0xEF, 0x40, 1}},
        {120, {0x20, 0x03, 0xB0, 0x04, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {167, {1, 4, 1, 0, 1, 1}},
    };
    for (const Field& fd : fields)
        for (size_t i = 0; i < fd.bytes.size(); ++i)
            EXPECT_EQ(f[at.block + fd.offset + i], fd.bytes[i]) << "block offset " << fd.offset + i;
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(at.fields),
                                   f.begin() + static_cast<long>(at.fields + 9)),
              (std::vector<uint8_t>{1, 0, 1, 25, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.SpinEditIn.value, 800);

    // RangeEnd 0x7FFF: 0x4000 pairs, 32,768 bytes, then 1024 bytes of filler.
    EXPECT_EQ(at.trailer - at.data, 0x8000u);
    EXPECT_EQ(f.size(), at.data + 0x8000 + 1024);
    const uint8_t k0 = f[at.key], k1 = f[at.key + 1];
    EXPECT_NE(k0, 0);
    EXPECT_NE(k1, 0);
    for (size_t i = 0; i < 0x8000; ++i)
        ASSERT_EQ(f[at.data + i] ^ (i % 2 ? k1 : k0), image[i]) << i;
}

TEST_F(Project, TwoSavesOfOneJobDifferOnlyInRandomBytesAndKey) {
    Desk a;
    MakeJob(a);
    a.Save(Path("one.BNP"));
    a.Save(Path("two.BNP"));
    const std::vector<uint8_t> one = ReadBytes(Path("one.BNP"));
    const std::vector<uint8_t> two = ReadBytes(Path("two.BNP"));
    ASSERT_EQ(one.size(), two.size());
    const Layout at(one);
    std::vector<bool> random(one.size(), false);
    for (auto [from, to] : at.RandomParts())
        for (size_t i = from; i < to; ++i)
            random[i] = true;
    size_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        if (!random[i]) {
            EXPECT_EQ(one[i], two[i]) << "fixed byte " << i;
        } else if (one[i] != two[i]) {
            ++differing;
        }
    }
    EXPECT_GT(differing, 1000u);
    EXPECT_NE(std::make_pair(one[at.key], one[at.key + 1]), std::make_pair(two[at.key], two[at.key + 1]));
    for (const auto* f : {&one, &two}) {
        for (auto [from, to] : at.RandomParts())
            for (size_t i = from; i < to; ++i)
                if (i < at.key || i >= at.trailer) {
                    ASSERT_NE((*f)[i], 0xFF) << "filler at " << i;
                }
        for (size_t i = 0; i < 0x8000; ++i)
            ASSERT_EQ((*f)[at.data + i] ^ (*f)[at.key + i % 2], image[i]) << i;
    }
}

// What a refused project must leave as it found it: the chip, the settings, the
// serial-number fields, the job's flags and the buffer.
std::map<std::string, std::string> JobState(const Station& s) {
    const Panel& p = s.panel;
    const ChipProfile& c = s.chip;
    uint64_t bufferSum = 0;
    for (uint32_t i = 0; i < 0x90000; ++i)
        bufferSum = bufferSum * 31 + s.buffer[i];
    auto n = [](uint64_t v) { return std::to_string(v); };
    return {
        {"MCUNameEdit", p.MCUNameEdit.text},
        {"ProductEditX", p.ProductEditX.text},
        {"lbFlashSize", p.lbFlashSize.caption},
        {"SNEdit", p.SNEdit.text},
        {"GainEdit", p.GainEdit.text},
        {"AddrEdit", p.AddrEdit.text},
        {"CheckBoxSN", n(p.CheckBoxSN.checked)},
        {"ChkBoxNumb", n(p.ChkBoxNumb.checked)},
        {"SpinEditNumb", n(static_cast<uint64_t>(p.SpinEditNumb.value))},
        {"RadioGpVolt", n(static_cast<uint64_t>(p.RadioGpVolt.index))},
        {"FamilyCode", n(c.FamilyCode)},
        {"ChipSize", n(c.ChipSize)},
        {"ChipCapacity", n(c.ChipCapacity)},
        {"SizeKiB", n(c.SizeKiB)},
        {"EraseTime", n(c.EraseTime)},
        {"DeviceAddress", n(c.DeviceAddress)},
        {"StatusBytes0", n(c.StatusBytes[0])},
        {"RangeStart", n(s.load.RangeStart)},
        {"RangeEnd", n(s.load.RangeEnd)},
        {"ChipSelected", n(s.load.ChipSelected)},
        {"DataLoaded", n(s.load.DataLoaded)},
        {"ChipAcc32", n(s.sums.ChipAcc32)},
        {"OptionFlags", n(s.config.OptionFlags)},
        {"buffer", n(bufferSum)},
    };
}

// Each way a load can stop, on a file made by a save and then changed: whatever the
// damage and wherever it lies, the job that stood before stays as it was.
TEST_F(Project, EveryWayALoadStopsChangesNothing) {
    const std::vector<uint8_t> file = SavedJob("good.BNP");
    const Layout at(file);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* line; // the direct line the load ends with, or nullptr for an error box
    } cases[] = {
        {"first byte", [](auto& f) { f[0] = 0x00; }, "> Invalid File format for Brenik Project file!"},
        {"second byte", [](auto& f) { f[1] = 0xA5; }, "> Invalid File format for Brenik Project file!"},
        {"magic text", [](auto& f) { f[4] ^= 1; }, "> File is not the Brenik_QV Project file!"},
        {"magic length", [](auto& f) { f[2] = 12; }, "> File is not the Brenik_QV Project file!"},
        {"data mark", [&](auto& f) { f[at.mark + 2] ^= 1; }, "> Data is Corrupted 2!"},
        {"cut in the signature", [](auto& f) { f.resize(1); }, nullptr},
        {"cut in the magic", [](auto& f) { f.resize(10); }, nullptr},
        {"cut in the chip name", [&](auto& f) { f.resize(at.name + 4); }, nullptr},
        {"cut in the settings head", [&](auto& f) { f.resize(at.block + 40); }, nullptr},
        {"cut in the settings tail", [&](auto& f) { f.resize(at.block + 100); }, nullptr},
        {"cut in the S/N texts", [&](auto& f) { f.resize(at.gain + 3); }, nullptr},
        {"cut in the data mark", [&](auto& f) { f.resize(at.mark + 5); }, nullptr},
        {"cut in the key", [&](auto& f) { f.resize(at.key + 1); }, nullptr},
        {"cut in the data", [&](auto& f) { f.resize(at.data + 0x5001); }, nullptr},
        {"cut at the last data byte", [&](auto& f) { f.resize(at.trailer - 1); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = file;
        c.change(f);
        const std::string path = WriteBytes("changed.BNP", f);
        // A job of another chip, family and size stands when the file is opened.
        Desk b;
        b.Choose("W25x40xx");
        b.rig.files.answers.push_back(WriteBytes("other.bin", test::RandomBytes(0x5000, 3)));
        b.st.panel.SpdBtnOpen.Click();
        b.st.panel.SNEdit.SetText("0x00000042");
        b.st.panel.GainEdit.SetText("0x05");
        const auto before = JobState(b.st);
        ASSERT_EQ(before.at("ChipSelected"), "1");
        ASSERT_EQ(before.at("DataLoaded"), "1");
        b.st.panel.InfoMemo.Clear();

        b.Load(path);
        const auto errors = b.ErrorBoxes();
        if (c.line) {
            EXPECT_TRUE(errors.empty());
            const auto& lines = b.st.panel.InfoMemo.lines;
            // A direct line, without time or prefix.
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].text,
                      "Project file \"" + path + "\" ends before its layout does: loading stopped.");
        }
        EXPECT_EQ(JobState(b.st), before);
        EXPECT_FALSE(b.Logged("is selectd."));
        EXPECT_FALSE(b.Logged("Chip Start Address"));
        EXPECT_FALSE(b.Logged("Interface is selected!"));
    }
}

TEST_F(Project, AFileThatCannotBeOpenedEndsTheCommandWithTheSystemsReason) {
    Desk b;
    const std::string path = Path("missing.BNP");
    b.Load(path);
    ASSERT_EQ(b.ErrorBoxes().size(), 1u);
    EXPECT_EQ(b.ErrorBoxes()[0].text.rfind("Cannot open file \"" + path + "\": ", 0), 0u);
    EXPECT_FALSE(b.st.load.ChipSelected);
}

TEST_F(Project, CancelledDialogsDoNothing) {
    Desk a;
    MakeJob(a);
    const size_t lines = a.st.panel.InfoMemo.lines.size();
    const size_t boxes = a.rig.ui.boxes.size();
    a.st.panel.SaveToBrenikProject.Click();
    a.st.panel.LoadFromBrenikProject.Click();
    EXPECT_EQ(a.st.panel.InfoMemo.lines.size(), lines);
    EXPECT_EQ(a.rig.ui.boxes.size(), boxes);
    EXPECT_TRUE(a.st.load.DataLoaded);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "image.bin");
}

// A project whose range or chip size the buffer cannot take is refused before anything
// of it reaches the chip or the buffer.
TEST_F(Project, ARangeOrChipSizeBeyondTheBufferIsNotLoaded) {
    const std::vector<uint8_t> file = SavedJob("good.BNP");
    const Layout at(file);

    struct Case {
        const char* name;
        bool sameChipShown; // the name in the file is the one already shown
        size_t field;       // settings-block offset of the u32 changed
        uint32_t value;
        std::string error;
    } cases[] = {
        {"range end past the buffer", true, 36, 0x8200001,
         "holds the range 0x00000000..0x08200001, which does not fit the data buffer: not loaded."},
        {"even last index: one pair past the end", true, 36, 0x8200000,
         "holds the range 0x00000000..0x08200000, which does not fit the data buffer: not loaded."},
        {"range of a chip size 0", true, 36, 0xFFFFFFFF,
         "holds the range 0x00000000..0xFFFFFFFF, which does not fit the data buffer: not loaded."},
        {"chip size 0", false, 40, 0, "gives a chip size of 0x00000000, which does not fit the data buffer"},
        {"chip size 0, same chip", true, 40, 0, "gives a chip size of 0x00000000"},
        {"chip size past the buffer", false, 40, 0xFFFFFFF0, "gives a chip size of 0xFFFFFFF0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = file;
        PutU32(f, at.block + c.field, c.value);
        const std::string path = WriteBytes("changed.BNP", f);
        Desk b;
        if (c.sameChipShown) b.Choose("24xx256");
        b.st.buffer[0] = 0x42;
        const ChipProfile before = b.st.chip;
        const std::string nameBefore = b.st.panel.MCUNameEdit.text;
        b.Load(path);
        const auto errors = b.ErrorBoxes();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text.rfind("Project file \"" + path + "\" ", 0), 0u) << errors[0].text;
        EXPECT_NE(errors[0].text.find(c.error), std::string::npos) << errors[0].text;
        EXPECT_EQ(b.st.panel.MCUNameEdit.text, nameBefore);
        EXPECT_EQ(b.st.chip.ChipSize, before.ChipSize);
        EXPECT_EQ(b.st.chip.FamilyCode, before.FamilyCode);
        EXPECT_EQ(b.st.load.RangeEnd, c.sameChipShown ? 0x7FFFu : 0u);
        EXPECT_EQ(b.st.panel.ProductEditX.text, "");
        EXPECT_EQ(b.st.buffer[0], 0x42);
        EXPECT_FALSE(b.st.load.DataLoaded);
        EXPECT_EQ(b.st.load.ChipSelected, c.sameChipShown) << "the chip chosen before stays chosen";
    }
}

TEST_F(Project, ASaveThatCannotBeMadeLeavesTheOlderFileIntact) {
    struct Case {
        const char* name;
        std::function<void(Station&)> spoil;
        std::string error;
    } cases[] = {
        {"range past the buffer", [](Station& s) { s.load.RangeEnd = 0x8200000; },
         "The range 0x00000000..0x08200000 does not fit the data buffer: project not saved."},
        {"chip size 0", [](Station& s) { s.chip.ChipSize = 0; },
         "The chip size 0x00000000 does not fit the data buffer: project not saved."},
        {"text too long for its length field",
         [](Station& s) { s.panel.ProductEditX.text.assign(70000, 'p'); },
         "A text of 70000 bytes is too long for a project file: project not saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("old.BNP", "an older project");
        Desk a;
        MakeJob(a);
        c.spoil(a.st);
        a.Save(path);
        const auto errors = a.ErrorBoxes();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.error);
        EXPECT_FALSE(a.Logged("has been saved!"));
        const std::vector<uint8_t> kept = ReadBytes(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older project");
        // No temporary file is left beside it.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
            << "old.BNP and image.bin only";
    }
}

TEST_F(Project, TheChipNameHandlingRunsOnlyForANewNameAndTheFieldsAfterItWin) {
    Desk a;
    MakeJob(a);
    a.st.chip.EraseTime = 7;
    a.Save(Path("job.BNP"));
    std::vector<uint8_t> f = ReadBytes(Path("job.BNP"));
    const Layout at(f);
    PutU32(f, at.block + 36, 0x0FFF); // a working range smaller than the chip
    const std::string path = WriteBytes("small.BNP", f);

    // A new name: the handling runs with the family just read. It sets the erase time of
    // the I2C panel; the device address read after it wins. The data are those of the
    // range the file stores, which is the range its pairs were written for.
    Desk fresh;
    fresh.st.buffer[0x1000] = 0x42;
    fresh.Load(path);
    EXPECT_TRUE(fresh.Logged("Chip \"24xx256\" is selectd."));
    EXPECT_EQ(fresh.st.chip.EraseTime, 100);
    EXPECT_EQ(fresh.st.chip.DeviceAddress, 0xA4);
    EXPECT_EQ(fresh.st.load.RangeEnd, 0x0FFFu);
    EXPECT_EQ(0, std::memcmp(fresh.st.buffer.data(), image.data(), 0x1000));
    EXPECT_EQ(fresh.st.buffer[0x1000], 0xFF) << "the project's image replaces the whole buffer";

    // The same name: no handling, the file's erase time and range stand, and the chip
    // counts as chosen only once the load is complete.
    Desk same;
    same.Choose("24xx256");
    same.st.panel.InfoMemo.Clear();
    same.st.buffer[0x1000] = 0x42;
    same.Load(path);
    EXPECT_FALSE(same.Logged("is selectd."));
    EXPECT_EQ(same.st.chip.EraseTime, 7);
    EXPECT_EQ(same.st.load.RangeEnd, 0x0FFFu);
    EXPECT_TRUE(same.st.load.ChipSelected);
    EXPECT_TRUE(same.st.load.DataLoaded);
    EXPECT_EQ(0, std::memcmp(same.st.buffer.data(), image.data(), 0x1000));
    EXPECT_EQ(same.st.buffer[0x1000], 0xFF);

    // Without its data mark the load changes nothing: the chip stays chosen, the data
    // not loaded, and no report runs.
    f[at.mark + 3] ^= 1;
    const std::string broken = WriteBytes("broken.BNP", f);
    Desk again;
    again.Choose("24xx256");
    again.Load(broken);
    EXPECT_TRUE(again.st.load.ChipSelected);
    EXPECT_FALSE(again.st.load.DataLoaded);
    EXPECT_FALSE(again.Logged("Chip Start Address"));
}

TEST_F(Project, ADamagedDataSectionLoadsWithoutComplaint) {
    std::vector<uint8_t> f = SavedJob("job.BNP");
    const Layout at(f);
    f[at.data + 5] ^= 0xFF;
    f[at.data + 0x7FFF] ^= 0x01;
    const std::string path = WriteBytes("damaged.BNP", f);
    Desk b;
    b.Load(path);
    EXPECT_TRUE(b.ErrorBoxes().empty());
    EXPECT_TRUE(b.st.load.DataLoaded);
    for (uint32_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(b.st.buffer[i], image[i] ^ (i == 5 ? 0xFF : i == 0x7FFF ? 0x01 : 0)) << i;
}

// A flash job whose data the load report trimmed stores the data size as its chip size.
// Reopened, the chip is the catalogue's again: its capacity, size label, large-flash
// mode and protection list, as after choosing it and loading the data, while the job
// keeps its trimmed range and size.
TEST_F(Project, ASavedFlashJobReopensWithItsChipsCatalogueCapacity) {
    struct Case {
        const char* chip;
        uint32_t capacity;
        const char* label;
        const char* before; // the chip shown when the project is opened, or nullptr
    } cases[] = {
        {"W25x40xx", 512 * 1024, "512 KByte", nullptr},
        {"W25x16xx", 2048 * 1024, "2048 KByte", nullptr},
        {"MX25L3233", 4096 * 1024, "4096 KByte", nullptr},
        // The last chip's own marks (no protection list for the ESP8285) do not stay.
        {"W25x40xx", 512 * 1024, "512 KByte", "ESP8285"},
        {"W25x40xx", 512 * 1024, "512 KByte", "W25x40xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " after " + (c.before ? c.before : "nothing"));
        Desk a;
        MakeJob(a, c.chip, 0x12345); // 73 KiB of data once trimmed
        ASSERT_EQ(a.st.chip.ChipSize, 0x12400u);
        a.Save(Path("flash.BNP"));

        Desk b;
        if (c.before) {
            b.Choose(c.before);
            // Whatever the buffer held is not taken for the project's data.
            std::memset(b.st.buffer.data(), 0x00, c.capacity);
        }
        b.Load(Path("flash.BNP"));
        ASSERT_TRUE(b.ErrorBoxes().empty());
        const ChipProfile& x = a.st.chip;
        const ChipProfile& y = b.st.chip;
        EXPECT_EQ(y.ChipCapacity, c.capacity) << "what \"read the whole chip\" reads";
        EXPECT_EQ(b.st.panel.lbFlashSize.caption, c.label);
        EXPECT_EQ(b.st.panel.lbFlashSize.caption, a.st.panel.lbFlashSize.caption);
        EXPECT_EQ(y.LargeFlash, x.LargeFlash);
        EXPECT_EQ(y.EspTarget, false);
        for (const char* name : {"LabelWP", "ComBoxWP8", "ComBoxWPF", "ChkBoxSRWD"})
            EXPECT_EQ(b.st.panel.Find(name)->visible, a.st.panel.Find(name)->visible) << name;
        EXPECT_EQ(y.quirks, x.quirks);
        EXPECT_EQ(y.ChipSize, 0x12400u);
        EXPECT_EQ(y.SizeKiB, 73u);
        EXPECT_EQ(b.st.load.RangeEnd, 0x123FFu);
        EXPECT_EQ(0, std::memcmp(b.st.buffer.data(), image.data(), image.size()));
        EXPECT_EQ(b.st.buffer[0x12345], 0xFF);
        EXPECT_EQ(b.st.buffer[c.capacity - 1], 0xFF);
        EXPECT_EQ(b.st.sums.ChipAcc32, a.st.sums.ChipAcc32);
        // Saving the reopened job again gives the same job.
        b.Save(Path("again.BNP"));
        EXPECT_EQ(ReadBytes(Path("again.BNP")).size(), ReadBytes(Path("flash.BNP")).size());
    }
}

// The size in KiB is stored in 16 bits; a chip of 64 MiB or more takes the rest from its
// chip size, also when the chip is already shown and the handling does not run.
TEST_F(Project, AChipOf64MiBOrMoreKeepsItsSizeInKiB) {
    for (const bool sameChipShown : {false, true}) {
        SCOPED_TRACE(sameChipShown ? "same chip shown" : "new chip");
        Desk a;
        a.st.panel.ChkBoxCPES.SetChecked(true); // the job works on the whole chip
        MakeJob(a, "512M Bits(512Mbit)", 0x1000);
        a.st.load.RangeEnd = 0xFFFF; // a short range keeps the file small
        ASSERT_EQ(a.st.chip.SizeKiB, 65536u);
        a.Save(Path("big.BNP"));
        Desk b;
        if (sameChipShown) b.Choose("512M Bits(512Mbit)");
        b.st.panel.ChkBoxCPES.SetChecked(true);
        b.Load(Path("big.BNP"));
        ASSERT_TRUE(b.ErrorBoxes().empty());
        EXPECT_EQ(b.st.chip.SizeKiB, 65536u);
        EXPECT_EQ(b.st.chip.ChipSize, 64u << 20);
        EXPECT_EQ(b.st.chip.ChipCapacity, 64u << 20);
    }
}

TEST_F(Project, HostileSelectionsAndSpinValuesStayWithinTheControls) {
    Desk a;
    MakeJob(a);
    a.Save(Path("job.BNP"));
    std::vector<uint8_t> f = ReadBytes(Path("job.BNP"));
    const Layout at(f);
    f[at.block + 126] = 9;    // RadioGroupSpd has four items
    f[at.block + 127] = 0xFF; // RadioGpVolt has three
    f[at.block + 120] = 0xFF; // SpinEditIn 0xFFFF, above its maximum
    f[at.block + 121] = 0xFF;
    PutU32(f, at.fields + 3, 0xFFFFFFFF); // SpinEditNumb
    const std::string path = WriteBytes("odd.BNP", f);
    Desk b;
    b.Load(path);
    EXPECT_TRUE(b.ErrorBoxes().empty());
    EXPECT_EQ(b.st.panel.RadioGroupSpd.index, 3); // as the I2C panel left it
    EXPECT_EQ(b.st.panel.RadioGpVolt.index, 0);
    EXPECT_EQ(b.st.panel.SpinEditIn.value, b.st.panel.SpinEditIn.max);
    EXPECT_EQ(b.st.panel.SpinEditNumb.value, b.st.panel.SpinEditNumb.max);
}

} // namespace
} // namespace tqv
