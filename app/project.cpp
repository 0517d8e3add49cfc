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

// What the first part of the settings block holds: read whole before any of it is
// applied, so that a project the buffer cannot take changes nothing of the chip.
struct BlockHead {
    uint16_t ChipAcc16, ChipCrc16, SizeKiB, PageSize, ProfileReserved2, EraseTime;
    uint32_t RangeStart, RangeEnd, ChipSize;
    uint8_t ProfileReserved1, FamilyCode, VariantCode;
};

BlockHead ReadBlockHead(ProjectReader& in) {
    BlockHead h{};
    h.ChipAcc16 = in.U16();
    h.ChipCrc16 = in.U16();
    in.Skip(12);
    h.SizeKiB = in.U16();
    h.PageSize = in.U16();
    h.ProfileReserved2 = in.U16();
    in.Skip(8);
    h.EraseTime = in.U16();
    h.RangeStart = in.U32();
    h.RangeEnd = in.U32();
    h.ChipSize = in.U32();
    in.Skip(12 + 4);
    h.ProfileReserved1 = in.U8();
    h.FamilyCode = in.U8();
    h.VariantCode = in.U8();
    return h;
}

// The quirks of the catalogue part of this name: the chip-name handling tells single
// parts apart by them.
uint8_t QuirksOfName(const std::string& name) {
    for (const ChipRow& row : ChipCatalogue())
        if (name == row.Caption) return row.Quirks;
    return 0;
}

bool Checked(uint8_t stored) {
    return stored != 0;
}

// A spin edit takes a value from code within its bounds.
void SetSpin(Spin& spin, int64_t value) {
    spin.SetValue(static_cast<int>(std::clamp<int64_t>(value, spin.min, spin.max)));
}

// A stored selection that the radio group does not have leaves it as it is.
void SetRadio(Radio& radio, uint8_t stored) {
    if (stored < radio.items.size()) radio.SetIndex(stored);
}

void ReadBlockTail(Station& st, ProjectReader& in) {
    ChipProfile& c = st.chip;
    Panel& p = st.panel;
    for (uint8_t& b : c.StatusBytes)
        b = in.U8();
    c.EepromProtect = in.U8();
    st.config.SettingsReserved = in.U8();
    in.Skip(2);
    st.sums.ChipAcc32 = in.U32();
    in.Skip(32);
    st.project.ProjectReserved1 = in.U8();
    st.project.ProjectReserved2 = in.U8();
    st.config.OptionFlags = in.U8();
    c.I2cAddrMode = in.U8();
    c.DeviceAddress = in.U8();
    in.Skip(1);
    c.IdByte1 = in.U8();
    c.IdByte2 = in.U8();
    p.CheckBoxAut.SetChecked(Checked(in.U8()));
    SetSpin(p.SpinEditIn, in.U16());
    SetSpin(p.SpinEditOut, in.U16());
    in.Skip(2);
    SetRadio(p.RadioGroupSpd, in.U8());
    SetRadio(p.RadioGpVolt, in.U8());
    in.Skip(2 + 1 + 4 + 32); // CheckBoxWRP is written for the record only
    p.CheckBoxSN.SetChecked(Checked(in.U8()));
    in.Skip(1);
    p.ChkBoxPCSN.SetChecked(Checked(in.U8()));
    in.Skip(1);
    p.SNOrderChk.SetChecked(Checked(in.U8()));
    p.ChkBoxStrSN.SetChecked(Checked(in.U8()));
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

void LoadProject(Station& st, ProjectReader& in) {
    const Env& env = st.env;
    Panel& p = st.panel;
    ChipProfile& c = st.chip;
    LoadState& load = st.load;

    const uint8_t sig0 = in.U8();
    const uint8_t sig1 = in.U8();
    if (sig0 != ProjectSignature0 || sig1 != ProjectSignature1) {
        st.log.Direct(env.T(msg::ProjectBadSignature));
        return;
    }
    if (ReadProjectString(in) != ProjectMagic) {
        st.log.Direct(env.T(msg::ProjectBadMagic));
        return;
    }
    in.Skip(6);
    const std::string chipName = ReadProjectString(in);
    const std::string dataPath = ReadProjectString(in);
    const BlockHead h = ReadBlockHead(in);

    // The range the data pairs will cover: a new chip name resets it to the whole chip.
    const bool newChip = !chipName.empty() && chipName != p.MCUNameEdit.text;
    if (h.ChipSize == 0 || h.ChipSize > DataBufferSize)
        throw CommandError(Fmt(env.T(msg::ProjectChipSizeNotLoaded), in.name().c_str(), h.ChipSize));
    const uint32_t start = newChip ? 0 : h.RangeStart;
    const uint32_t end = newChip ? h.ChipSize - 1 : h.RangeEnd;
    if (!ProjectRangeFits(start, end))
        throw CommandError(Fmt(env.T(msg::ProjectRangeNotLoaded), in.name().c_str(), start, end));

    if (!dataPath.empty()) p.ProductEditX.SetText(dataPath);
    st.sums.ChipAcc16 = h.ChipAcc16;
    st.sums.ChipCrc16 = h.ChipCrc16;
    c.SizeKiB = h.SizeKiB;
    c.PageSize = h.PageSize;
    c.ProfileReserved2 = h.ProfileReserved2;
    c.EraseTime = h.EraseTime;
    load.RangeStart = h.RangeStart;
    load.RangeEnd = h.RangeEnd;
    c.ChipSize = h.ChipSize;
    c.ProfileReserved1 = h.ProfileReserved1;
    c.FamilyCode = h.FamilyCode;
    c.VariantCode = h.VariantCode;

    if (!chipName.empty()) {
        if (newChip) c.quirks = QuirksOfName(chipName);
        // A changed name runs the chip-name handling now, with the family and size
        // just read.
        p.MCUNameEdit.SetText(chipName);
        // Like a choice in the chip dialog: the load report trims to this chip's
        // capacity, not to that of a chip chosen before (or to none at all).
        if (newChip) c.ChipCapacity = c.ChipSize;
    }
    ReadBlockTail(st, in);

    p.SNEdit.SetText(ReadProjectString(in));
    ReadProjectString(in); // a fixed "0x00000000"
    p.GainEdit.SetText(ReadProjectString(in));
    p.AddrEdit.SetText(ReadProjectString(in));
    p.ChkBoxStrSN.SetChecked(Checked(in.U8()));
    in.Skip(1);
    p.ChkBoxNumb.SetChecked(Checked(in.U8()));
    SetSpin(p.SpinEditNumb, in.U32());
    in.Skip(2 + 16);
    if (ReadProjectString(in) != ProjectDataMark) {
        load.DataLoaded = false;
        st.log.Direct(env.T(msg::ProjectNoDataMark));
        return;
    }

    DataKey key{};
    key.K0 = in.U8();
    key.K1 = in.U8();
    // The handlers that ran since the check leave the range alone; the check stays
    // because a range past the buffer must never reach it.
    if (!ProjectRangeFits(load.RangeStart, load.RangeEnd))
        throw CommandError(
            Fmt(env.T(msg::ProjectRangeNotLoaded), in.name().c_str(), load.RangeStart, load.RangeEnd));
    ReadDataPairs(in, st.buffer, load.RangeStart, load.RangeEnd, key);
    // Only a complete data section counts as loaded data.
    load.DataLoaded = true;
    load.ChipSelected = true;
}

void LoadProjectFile(Station& st, const std::string& path) {
    ProjectFileSource file(path);
    ProjectReader in(file, path, st.edition);
    LoadProject(st, in);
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
    st.load.ChipSelected = false;
    st.load.DataLoaded = false;
    LoadProjectFile(st, path);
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
