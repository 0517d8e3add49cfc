#include "link/program_config.h"

#include "chips/chip_settings.h"
#include "core/int_conv.h"
#include "data/checksum.h"
#include "link/link_context.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tqv {

void BuildSettingsBlock(uint8_t* b, const ChipProfile& chip, const ProgramConfig& cfg,
                        const ChecksumState& sums, RandomSource& random, SettingsForm form) {
    SettingsBlock s;
    s.OptionByte = chip.OptionByte;
    s.I2cAddrMode = chip.I2cAddrMode;
    s.FamilyCode = chip.FamilyCode;
    s.VariantCode = chip.VariantCode;
    s.Filler6 = RandomByte(random);
    s.AutoDetectCode = cfg.AutoDetectCode;
    s.PageSize = static_cast<uint16_t>(chip.PageSize);
    if (form == SettingsForm::Config) {
        s.Filler10 = RandomWord(random);
    } else {
        const uint8_t low = RandomByte(random);
        const uint8_t high = RandomByte(random);
        s.Filler10 = static_cast<uint16_t>(low | (high << 8));
    }
    s.FlashClass = cfg.FlashClass;
    s.EraseTime = chip.EraseTime;
    s.ChipSize = chip.ChipSize;
    s.SizeKiB = static_cast<uint16_t>(chip.SizeKiB);
    s.DeviceAddress = chip.DeviceAddress;
    s.OperationFlags = cfg.OperationFlags;
    s.OptionFlags = cfg.OptionFlags;
    s.ClockCode = cfg.ClockCode;
    s.ChipCrc16 = sums.ChipCrc16;
    s.ChipAcc16 = sums.ChipAcc16;
    s.IdByte1 = chip.IdByte1;
    s.IdByte2 = chip.IdByte2;
    s.StatusBytes = chip.StatusBytes;
    s.EepromProtect = chip.EepromProtect;
    s.SettingsReserved = cfg.SettingsReserved;
    s.ChipAcc32 = sums.ChipAcc32;
    EncodeSettingsBlock(b, s);
}

namespace {

// A name field: the text's bytes cut to the field, zero-filled; "?" when empty.
void PutName(uint8_t* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    if (text.empty()) {
        field[0] = '?';
        return;
    }
    // A full field carries no terminator: the programmer reads it by its width.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

} // namespace

void BuildConfigPayload(uint8_t* p, const ConfigPayloadInputs& in, RandomSource& random) {
    const ProgramConfig& cfg = in.config;
    std::copy(ConfigSignature.begin(), ConfigSignature.end(), p);
    BuildSettingsBlock(p + ConfigSettingsOffset, in.chip, cfg, in.sums, random, SettingsForm::Config);
    for (size_t i = 52; i <= 83; ++i)
        p[i] = RandomByte(random);
    p[52] = cfg.SnEnableCode;
    p[53] = cfg.SnLength;
    PutU16(p + 54, static_cast<uint32_t>(in.devicesFound) * cfg.SnGain);
    PutU32(p + 56, cfg.SnAddress);
    PutU32(p + 60, in.channel == 1 ? cfg.SnInitial : cfg.SnInitial + cfg.SnGain);
    p[68] = cfg.LimitEnableCode;
    p[69] = cfg.PowerOnTime;
    PutU32(p + 70, cfg.LimitCount);
    PutU16(p + 74, cfg.ChipInTime);
    PutU16(p + 76, cfg.ChipOffTime);
    PutU32(p + 78, in.sums.ShowFileSum ? in.load.FileAccSum : in.sums.ChipAcc32);
    PutName(p + ConfigChipNameOffset, ConfigChipNameSize, in.chip.ChipName);
    PutName(p + 100, 48, in.load.DataFileName);
    for (size_t i = 148; i <= 248; ++i)
        p[i] = RandomByte(random);
    std::memset(p + 249, 0, 7);
    PutU16(p + 256, PacketCrc(p, 0, 255));
    uint32_t sum = 0;
    for (size_t i = 0; i <= 257; ++i)
        sum += p[i];
    PutU16(p + 258, sum);
}

void CollectConfig(LinkContext& ctx) {
    const Panel& p = ctx.env.panel;
    ChipProfile& chip = ctx.chip;
    ProgramConfig& cfg = ctx.config;
    ComposeChipSettings(chip, p, ctx.env.log, cfg.OptionFlags, cfg.OperationFlags, cfg.ClockCode);
    cfg.FlashClass = IsFlash(ClassOf(chip.FamilyCode)) ? 1 : 0;
    // A channel still at work keeps its position: a command for the other channel (or
    // one refused for both) must not send its next block or chunk from the start again.
    for (ProgrammerChannel* ch : {&ctx.channel1, &ctx.channel2})
        if (!ch->Busy && !ch->Streaming) ch->ProgressCount = 0;
    cfg.ChipInTime = static_cast<uint16_t>(p.SpinEditIn.value / 5);
    cfg.ChipOffTime = static_cast<uint16_t>(p.SpinEditOut.value / 5);
    cfg.PowerOnTime = static_cast<uint8_t>(p.SpinEditPTM.value / 10);
    cfg.AutoDetectCode = p.CheckBoxAut.checked ? 15 : 0;

    if (ClassOf(chip.FamilyCode) == ChipClass::SensorEeprom) {
        cfg.OperationFlags &= OpFlagNoProgCheck;
    } else {
        uint8_t ops = cfg.OperationFlags & OpFlagQuad;
        if (p.EnEraseChk.checked) ops |= OpFlagErase;
        if (p.EnBlankChk.checked) ops |= OpFlagBlank;
        if (!p.EnProgChk.checked) ops |= OpFlagNoProg | OpFlagNoProgCheck;
        if (!p.EnVerifyChk.checked) ops |= OpFlagNoVerify;
        cfg.OperationFlags = ops;
    }

    uint8_t options = cfg.OptionFlags & (OptFlagPagedFlash | OptFlag5V | OptFlag1V8);
    if (p.SNOrderChk.checked) options |= OptFlagSnBigEndian;
    if (chip.Series45Flag) options |= OptFlagSeries45;
    if (p.ChkBoxNotBLK.checked) options |= OptFlagNotBlankError;
    cfg.OptionFlags = options;

    cfg.SnLength = 4;
    cfg.SnGain = static_cast<uint16_t>(StrToUInt32(p.GainEdit.text));
    cfg.SnEnableCode = p.CheckBoxSN.checked ? 15 : 0;
    if (p.CheckBoxSN.checked) {
        cfg.SnInitial = StrToUInt32(p.SNEdit.text);
        cfg.SnAddress = StrToUInt32(p.AddrEdit.text);
    } else {
        cfg.SnInitial = 0;
        cfg.SnAddress = 0xFFFFFFFF;
    }
    cfg.LimitEnableCode = p.ChkBoxNumb.checked ? 15 : 0;
    cfg.LimitCount = static_cast<uint32_t>(p.SpinEditNumb.value);
}

} // namespace tqv
