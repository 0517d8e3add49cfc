#include "app/project.h"

#include "app/operations.h"
#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/project_file.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tqv {

namespace {

// Bytes of the layout besides the strings, the data pairs and the trailer: signature,
// filler, settings block, the serial-number fields after the strings, the key.
constexpr size_t FixedBytes = 2 + 6 + ProjectSettingsBlockSize + 1 + 1 + 1 + 4 + 2 + 16 + 2;

void CheckJobFits(const Env& env, const ChipProfile& chip, const LoadState& load) {
    if (chip.ChipSize == 0 || chip.ChipSize > DataBufferSize)
        throw CommandError(Fmt(env.T(msg::ProjectChipSizeNotSaved), chip.ChipSize));
    if (!ProjectRangeFits(load.RangeStart, load.RangeEnd))
        throw CommandError(Fmt(env.T(msg::ProjectRangeNotSaved), load.RangeStart, load.RangeEnd));
}

void WriteSettingsBlock(Station& st, ProjectWriter& out) {
    const ChipProfile& c = st.chip;
    const Panel& p = st.panel;
    out.U16(st.sums.ChipAcc16);
    out.U16(st.sums.ChipCrc16);
    out.Zeros(12);
    out.U16(static_cast<uint16_t>(c.SizeKiB));
    out.U16(static_cast<uint16_t>(c.PageSize));
    out.U16(static_cast<uint16_t>(c.ProfileReserved2));
    out.Zeros(8);
    out.U16(c.EraseTime);
    out.U32(st.load.RangeStart);
    out.U32(st.load.RangeEnd);
    out.U32(c.ChipSize);
    out.Zeros(12);
    out.Random(4);
    out.U8(c.ProfileReserved1);
    out.U8(c.FamilyCode);
    out.U8(c.VariantCode);
    out.Bytes(c.StatusBytes.data(), c.StatusBytes.size());
    out.U8(c.EepromProtect);
    out.U8(st.config.SettingsReserved);
    out.Zeros(2);
    out.U32(st.sums.ChipAcc32);
    out.Random(32);
    out.U8(st.project.ProjectReserved1);
    out.U8(st.project.ProjectReserved2);
    out.U8(st.config.OptionFlags);
    out.U8(c.I2cAddrMode);
    out.U8(c.DeviceAddress);
    out.U8(0);
    out.U8(c.IdByte1);
    out.U8(c.IdByte2);
    out.U8(p.CheckBoxAut.checked);
    out.U16(static_cast<uint16_t>(p.SpinEditIn.value));
    out.U16(static_cast<uint16_t>(p.SpinEditOut.value));
    out.Zeros(2);
    out.U8(static_cast<uint8_t>(p.RadioGroupSpd.index));
    out.U8(static_cast<uint8_t>(p.RadioGpVolt.index));
    out.Zeros(2);
    out.U8(p.CheckBoxWRP.checked);
    out.Zeros(4);
    out.Random(32);
    out.U8(p.CheckBoxSN.checked);
    out.U8(4);
    out.U8(p.ChkBoxPCSN.checked);
    out.U8(0);
    out.U8(p.SNOrderChk.checked);
    out.U8(p.ChkBoxStrSN.checked);
}

// Everything a project file holds, read and checked whole before any of it reaches the
// station: a file that is damaged anywhere changes nothing.
struct ProjectContents {
    std::string chipName;
    std::string dataPath;
    // The settings block, in its order.
    uint16_t ChipAcc16 = 0, ChipCrc16 = 0, SizeKiB = 0, PageSize = 0, ProfileReserved2 = 0, EraseTime = 0;
    uint32_t RangeStart = 0, RangeEnd = 0, ChipSize = 0;
    uint8_t ProfileReserved1 = 0, FamilyCode = 0, VariantCode = 0;
    std::array<uint8_t, 8> StatusBytes{};
    uint8_t EepromProtect = 0, SettingsReserved = 0;
    uint32_t ChipAcc32 = 0;
    uint8_t ProjectReserved1 = 0, ProjectReserved2 = 0, OptionFlags = 0, I2cAddrMode = 0, DeviceAddress = 0;
    uint8_t IdByte1 = 0, IdByte2 = 0;
    bool CheckBoxAut = false;
    uint16_t SpinEditIn = 0, SpinEditOut = 0;
    uint8_t RadioGroupSpd = 0, RadioGpVolt = 0;
    bool CheckBoxSN = false, ChkBoxPCSN = false, SNOrderChk = false, ChkBoxStrSNInBlock = false;
    // The serial-number fields after the block.
    std::string SNEdit, GainEdit, AddrEdit;
    bool ChkBoxStrSN = false, ChkBoxNumb = false;
    uint32_t SpinEditNumb = 0;
    // The whole image as it will stand: the data pairs in an erased buffer. Left empty
    // when the file is known to hold every pair still to be read: they are then read
    // straight into the station's buffer as the last step of applying, which spares a
    // second 130 MiB image and its first touch of every page.
    std::unique_ptr<DataBuffer> image;
    DataKey key{};
};

// How a read of a project file ended when it did not throw.
enum class ProjectVerdict { Complete, BadSignature, BadMagic, NoDataMark };

bool Checked(uint8_t stored) {
    return stored != 0;
}

// Throws FileError at a file that ends early and CommandError at a chip size or range
// the buffer cannot take, which is checked before a byte of data is read.
ProjectVerdict ReadProjectContents(const Env& env, ProjectReader& in, ProjectContents& f) {
    const uint8_t sig0 = in.U8();
    const uint8_t sig1 = in.U8();
    if (sig0 != ProjectSignature0 || sig1 != ProjectSignature1) return ProjectVerdict::BadSignature;
    if (ReadProjectString(in) != ProjectMagic) return ProjectVerdict::BadMagic;
    in.Skip(6);
    f.chipName = ReadProjectString(in);
    f.dataPath = ReadProjectString(in);

    f.ChipAcc16 = in.U16();
    f.ChipCrc16 = in.U16();
    in.Skip(12);
    f.SizeKiB = in.U16();
    f.PageSize = in.U16();
    f.ProfileReserved2 = in.U16();
    in.Skip(8);
    f.EraseTime = in.U16();
    f.RangeStart = in.U32();
    f.RangeEnd = in.U32();
    f.ChipSize = in.U32();
    if (f.ChipSize == 0 || f.ChipSize > DataBufferSize)
        throw CommandError(Fmt(env.T(msg::ProjectChipSizeNotLoaded), in.name().c_str(), f.ChipSize));
    // The pairs were written for the stored range, whatever chip is shown when the file
    // is opened.
    if (!ProjectRangeFits(f.RangeStart, f.RangeEnd))
        throw CommandError(
            Fmt(env.T(msg::ProjectRangeNotLoaded), in.name().c_str(), f.RangeStart, f.RangeEnd));
    in.Skip(12 + 4);
    f.ProfileReserved1 = in.U8();
    f.FamilyCode = in.U8();
    f.VariantCode = in.U8();
    for (uint8_t& b : f.StatusBytes)
        b = in.U8();
    f.EepromProtect = in.U8();
    f.SettingsReserved = in.U8();
    in.Skip(2);
    f.ChipAcc32 = in.U32();
    in.Skip(32);
    f.ProjectReserved1 = in.U8();
    f.ProjectReserved2 = in.U8();
    f.OptionFlags = in.U8();
    f.I2cAddrMode = in.U8();
    f.DeviceAddress = in.U8();
    in.Skip(1);
    f.IdByte1 = in.U8();
    f.IdByte2 = in.U8();
    f.CheckBoxAut = Checked(in.U8());
    f.SpinEditIn = in.U16();
    f.SpinEditOut = in.U16();
    in.Skip(2);
    f.RadioGroupSpd = in.U8();
    f.RadioGpVolt = in.U8();
    in.Skip(2 + 1 + 4 + 32); // CheckBoxWRP is written for the record only
    f.CheckBoxSN = Checked(in.U8());
    in.Skip(1);
    f.ChkBoxPCSN = Checked(in.U8());
    in.Skip(1);
    f.SNOrderChk = Checked(in.U8());
    f.ChkBoxStrSNInBlock = Checked(in.U8());

    f.SNEdit = ReadProjectString(in);
    ReadProjectString(in); // a fixed "0x00000000"
    f.GainEdit = ReadProjectString(in);
    f.AddrEdit = ReadProjectString(in);
    f.ChkBoxStrSN = Checked(in.U8());
    in.Skip(1);
    f.ChkBoxNumb = Checked(in.U8());
    f.SpinEditNumb = in.U32();
    in.Skip(2 + 16);
    if (ReadProjectString(in) != ProjectDataMark) return ProjectVerdict::NoDataMark;

    f.key.K0 = in.U8();
    f.key.K1 = in.U8();
    const std::optional<uint64_t> left = in.Left();
    if (left && *left >= 2 * ProjectPairCount(f.RangeStart, f.RangeEnd)) return ProjectVerdict::Complete;
    f.image = std::make_unique<DataBuffer>();
    ReadDataPairs(in, *f.image, f.RangeStart, f.RangeEnd, f.key);
    return ProjectVerdict::Complete;
}

const ChipRow* CatalogueRowNamed(const std::string& name) {
    for (const ChipRow& row : ChipCatalogue())
        if (name == row.Caption) return &row;
    return nullptr;
}

// The size field holds 16 bits: from 64 MiB up only the low part of the size in KiB.
// Where that low part agrees with the stored chip size, the chip size gives the rest.
uint32_t JobSizeKiB(uint16_t stored, uint32_t chipSize) {
    for (const uint32_t kib : {chipSize / 1024, chipSize / 1024 + (chipSize % 1024 != 0)})
        if (kib > 0xFFFF && (kib & 0xFFFF) == stored) return kib;
    return stored;
}

// A spin edit takes a value from code within its bounds.
void SetSpin(Spin& spin, int64_t value) {
    spin.SetValue(static_cast<int>(std::clamp<int64_t>(value, spin.min, spin.max)));
}

// A stored selection that the radio group does not have leaves it as it is.
void SetRadio(Radio& radio, uint8_t stored) {
    if (stored < radio.items.size()) radio.SetIndex(stored);
}

void ApplyProfileHead(ChipProfile& c, const ProjectContents& f) {
    c.SizeKiB = JobSizeKiB(f.SizeKiB, f.ChipSize);
    c.PageSize = f.PageSize;
    c.ProfileReserved2 = f.ProfileReserved2;
    c.EraseTime = f.EraseTime;
    c.ChipSize = f.ChipSize;
    c.ProfileReserved1 = f.ProfileReserved1;
    c.FamilyCode = f.FamilyCode;
    c.VariantCode = f.VariantCode;
}

// Puts a checked project into the station in the file's order, so that the handlers the
// controls run see what they saw when the fields were read one by one.
// The chip the file names, with its sizes and the data range.
void ApplyProjectChip(Station& st, const ProjectContents& f) {
    Panel& p = st.panel;
    ChipProfile& c = st.chip;
    const ChipRow* row = CatalogueRowNamed(f.chipName);
    const bool newChip = !f.chipName.empty() && f.chipName != p.MCUNameEdit.text;
    if (newChip) {
        // A new chip comes in as a choice of its catalogue row brings it, so that what the
        // file does not hold (the marks of single parts, the voltage and option marks) is
        // this chip's and not the last one's; the file's values then go over the row's.
        c.LowVoltage = false;
        c.OptionByte = 0;
        c.EspTarget = false;
        c.quirks = 0;
        if (row) ApplyChipRow(*row, c, st.config.OptionFlags);
    }
    ApplyProfileHead(c, f);
    if (newChip) {
        // The chip-name handling describes the chip: its size line and label, the large
        // flash mode and the protection list follow the catalogue's capacity, not the
        // data size a trim stored for the job. A name the catalogue does not know has
        // only the stored size.
        if (row) c.ChipSize = row->ChipSize;
        p.MCUNameEdit.SetText(f.chipName);
        c.ChipCapacity = c.ChipSize;
        c.ChipSize = f.ChipSize;
        c.SizeKiB = JobSizeKiB(f.SizeKiB, f.ChipSize);
    } else if (row) {
        c.ChipCapacity = row->ChipSize;
    }
    st.load.RangeStart = f.RangeStart;
    st.load.RangeEnd = f.RangeEnd;
}

// The chip's settings and the configuration's, before the controls that may act on them.
void ApplyProjectSettings(Station& st, const ProjectContents& f) {
    ChipProfile& c = st.chip;
    c.StatusBytes = f.StatusBytes;
    c.EepromProtect = f.EepromProtect;
    st.config.SettingsReserved = f.SettingsReserved;
    st.sums.ChipAcc32 = f.ChipAcc32;
    st.project.ProjectReserved1 = f.ProjectReserved1;
    st.project.ProjectReserved2 = f.ProjectReserved2;
    st.config.OptionFlags = f.OptionFlags;
    c.I2cAddrMode = f.I2cAddrMode;
    c.DeviceAddress = f.DeviceAddress;
    c.IdByte1 = f.IdByte1;
    c.IdByte2 = f.IdByte2;
}

void ApplyProjectControls(Panel& p, const ProjectContents& f) {
    p.CheckBoxAut.SetChecked(f.CheckBoxAut);
    SetSpin(p.SpinEditIn, f.SpinEditIn);
    SetSpin(p.SpinEditOut, f.SpinEditOut);
    SetRadio(p.RadioGroupSpd, f.RadioGroupSpd);
    SetRadio(p.RadioGpVolt, f.RadioGpVolt);
    p.CheckBoxSN.SetChecked(f.CheckBoxSN);
    p.ChkBoxPCSN.SetChecked(f.ChkBoxPCSN);
    p.SNOrderChk.SetChecked(f.SNOrderChk);
    p.ChkBoxStrSN.SetChecked(f.ChkBoxStrSNInBlock);

    p.SNEdit.SetText(f.SNEdit);
    p.GainEdit.SetText(f.GainEdit);
    p.AddrEdit.SetText(f.AddrEdit);
    p.ChkBoxStrSN.SetChecked(f.ChkBoxStrSN);
    p.ChkBoxNumb.SetChecked(f.ChkBoxNumb);
    SetSpin(p.SpinEditNumb, f.SpinEditNumb);
}

// The data: the image read ahead, or the pairs read now into a buffer erased around them.
void ApplyProjectImage(Station& st, ProjectContents& f, ProjectReader& in) {
    if (f.image) {
        st.buffer.Swap(*f.image);
        return;
    }
    // The file was seen to hold every pair: only a file cut short under us, between
    // that look and this read, can still fail here.
    const uint64_t bytes = 2 * ProjectPairCount(f.RangeStart, f.RangeEnd);
    if (bytes == 0) {
        st.buffer.Erase();
    } else {
        const uint64_t first = 2 * uint64_t{f.RangeStart};
        st.buffer.EraseOutside(static_cast<uint32_t>(first), static_cast<uint32_t>(first + bytes - 1));
        ReadDataPairs(in, st.buffer, f.RangeStart, f.RangeEnd, f.key);
    }
}

void ApplyProject(Station& st, ProjectContents& f, ProjectReader& in) {
    if (!f.dataPath.empty()) st.panel.ProductEditX.SetText(f.dataPath);
    st.sums.ChipAcc16 = f.ChipAcc16;
    st.sums.ChipCrc16 = f.ChipCrc16;
    ApplyProjectChip(st, f);
    ApplyProjectSettings(st, f);
    ApplyProjectControls(st.panel, f);
    ApplyProjectImage(st, f, in);
    st.load.DataLoaded = true;
    st.load.ChipSelected = true;
}

} // namespace

void SaveProjectFile(Station& st, const std::string& path) {
    const Env& env = st.env;
    const Panel& p = st.panel;
    CheckJobFits(env, st.chip, st.load);
    const size_t strings = ProjectStringSize(ProjectMagic) + ProjectStringSize(p.MCUNameEdit.text) +
                           ProjectStringSize(p.ProductEditX.text) + ProjectStringSize(p.SNEdit.text) +
                           ProjectStringSize(ProjectSnFiller) + ProjectStringSize(p.GainEdit.text) +
                           ProjectStringSize(p.AddrEdit.text) + ProjectStringSize(ProjectDataMark);
    const size_t pairs = static_cast<size_t>(2 * ProjectPairCount(st.load.RangeStart, st.load.RangeEnd));
    ProjectWriter out(st.seams.random, st.edition, FixedBytes + strings + pairs + ProjectTrailerSize);

    out.U8(ProjectSignature0);
    out.U8(ProjectSignature1);
    WriteProjectString(out, ProjectMagic);
    out.Random(6);
    WriteProjectString(out, p.MCUNameEdit.text);
    WriteProjectString(out, p.ProductEditX.text);
    WriteSettingsBlock(st, out);
    WriteProjectString(out, p.SNEdit.text);
    WriteProjectString(out, ProjectSnFiller);
    WriteProjectString(out, p.GainEdit.text);
    WriteProjectString(out, p.AddrEdit.text);
    out.U8(p.ChkBoxStrSN.checked);
    out.U8(0);
    out.U8(p.ChkBoxNumb.checked);
    out.U32(static_cast<uint32_t>(p.SpinEditNumb.value));
    out.Zeros(2);
    out.Random(16);
    WriteProjectString(out, ProjectDataMark);
    const DataKey key = DrawDataKey(st.seams.random);
    out.U8(key.K0);
    out.U8(key.K1);
    out.DataPairs(st.buffer, st.load.RangeStart, st.load.RangeEnd, key);
    out.Random(ProjectTrailerSize);

    ReplaceFileAtomically(path, out.data(), out.size());
}

bool LoadProject(Station& st, ProjectReader& in) {
    ProjectContents f;
    switch (ReadProjectContents(st.env, in, f)) {
    case ProjectVerdict::Complete:
        ApplyProject(st, f, in);
        return true;
    case ProjectVerdict::BadSignature:
        st.log.Direct(st.env.T(msg::ProjectBadSignature));
        return false;
    case ProjectVerdict::BadMagic:
        st.log.Direct(st.env.T(msg::ProjectBadMagic));
        return false;
    case ProjectVerdict::NoDataMark:
        st.log.Direct(st.env.T(msg::ProjectNoDataMark));
        return false;
    }
    return false;
}

bool LoadProjectFile(Station& st, const std::string& path) {
    ProjectFileSource file(path);
    ProjectReader in(file, path, st.edition);
    return LoadProject(st, in);
}

void SaveToBrenikProjectClick(Station& st) {
    const Env& env = st.env;
    FileDialogRequest request;
    request.defaultExt = env.T(msg::ProjectDefaultExt);
    request.filter = env.T(msg::SaveProjectFilter);
    const auto path = st.seams.files.SaveFile(request);
    if (!path) return;
    SaveProjectFile(st, *path);
    const std::string saved = Fmt(env.T(msg::ProjectSaved), path->c_str());
    st.log.WriteInfo(saved);
    env.Info(saved);
}

void LoadFromBrenikProjectClick(Station& st) {
    if (RefusedWhileImageInUse(st)) return;
    FileDialogRequest request;
    request.filter = st.env.T(msg::LoadProjectFilter);
    request.defaultExt = st.env.T(msg::ProjectDefaultExt);
    const auto path = st.seams.files.OpenFile(request);
    if (!path) return;
    LoadBrenikProject(st, *path);
}

void LoadBrenikProject(Station& st, const std::string& path) {
    if (RefusedWhileImageInUse(st)) return;
    st.log.WriteInfo(Fmt(st.env.T(msg::LoadProjectLine), path.c_str()));
    // A file that is refused leaves the job that stood, chip and data still chosen.
    if (!LoadProjectFile(st, path)) return;
    st.projectFile = path.substr(path.find_last_of('/') + 1);
    ReportProjectLoad(st);
}

void ReportProjectLoad(Station& st) {
    if (st.load.ChipSelected) {
        st.load.FileStartAddress = st.load.RangeStart;
        st.load.FileEndAddress = st.load.RangeEnd;
        DataRecords d = st.Data();
        ReportChipRange(d);
    }
}

void WireProjectCommands(Station& st) {
    st.panel.SaveToBrenikProject.onClick = st.Handler([&st] { SaveToBrenikProjectClick(st); });
    st.panel.LoadFromBrenikProject.onClick = st.Handler([&st] { LoadFromBrenikProjectClick(st); });
}

} // namespace tqv
