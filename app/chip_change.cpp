#include "app/chip_change.h"

#include "app/station.h"
#include "chips/chip_settings.h"
#include "core/format.h"

namespace tqv {

namespace {

constexpr uint32_t LargeFlashKiB = 1024;

void ConfigureFlashPanel(ChipProfile& chip, Panel& p) {
    chip.LargeFlash = chip.SizeKiB >= LargeFlashKiB;
    chip.StatusBytes[0] = 0;
    ResetProtection(chip, p);
    p.PageControl1.active = 1; // TabChipSet
    p.LabelWP.visible = p.ComBoxWP8.visible = p.ComBoxWPF.visible = p.ChkBoxSRWD.visible = false;
    if (!chip.EspTarget) {
        p.LabelWP.visible = true;
        p.ComBoxWP8.visible = chip.SizeKiB < LargeFlashKiB;
        p.ComBoxWPF.visible = chip.SizeKiB >= LargeFlashKiB;
        // This part has no status-register write disable to set.
        p.ChkBoxSRWD.visible = (chip.quirks & QuirkNoSrwd) == 0;
    }
    p.CheckBoxQE.visible = true;
    p.CheckBoxQE.SetChecked(false);
    p.CheckBoxWRP.visible = false;
    p.TabChipSet.visible = true;
    p.TabSheetFlash.visible = false;
    p.EnBlankChk.visible = true;
    p.EnEraseChk.visible = true;
}

void HideFlashProtection(Panel& p) {
    p.LabelWP.visible = p.ComBoxWP8.visible = p.ComBoxWPF.visible = p.ChkBoxSRWD.visible = false;
    p.CheckBoxQE.visible = false;
    p.CheckBoxQE.SetChecked(false);
}

void ConfigureI2cPanel(ChipProfile& chip, Panel& p) {
    chip.EraseTime = 100;
    chip.DeviceAddress = 0xA0;
    p.EditDevAdrX.SetText("0xA0");
    ResetProtection(chip, p);
    HideFlashProtection(p);
    p.CheckBoxWRP.visible = ClassOf(chip.FamilyCode) == ChipClass::SensorEeprom;
    p.TabChipSet.visible = true;
    p.ChkBoxNotBLK.visible = true;
    p.SpdBtnErase.visible = false;
    p.SpdBtnBlkChk.visible = false;
}

void ConfigureMicrowirePanel(ChipProfile& chip, Panel& p) {
    chip.EraseTime = 100;
    ResetProtection(chip, p);
    HideFlashProtection(p);
    p.CheckBoxWRP.visible = false;
    p.TabChipSet.visible = false;
    p.RadioGroupSpd.index = 0; // CLK=100KHz; no handler runs
}

void ConfigureSpiEepromPanel(ChipProfile& chip, Panel& p) {
    chip.StatusBytes = SpiEepromOpcodes;
    chip.DeviceAddress = 0xA0;
    p.EditDevAdrX.SetText("0xA0");
    ResetProtection(chip, p);
    HideFlashProtection(p);
    p.CheckBoxWRP.visible = false;
    p.TabChipSet.visible = false;
    p.ChkBoxNotBLK.visible = true;
    p.RadioGroupSpd.index = 3; // CLK=1MHz; no handler runs
}

} // namespace

ChipPanel PanelOf(uint8_t family) {
    switch (ClassOf(family)) {
    case ChipClass::SpiFlash:
    case ChipClass::PagedFlash:
        return ChipPanel::Flash;
    case ChipClass::SpiEeprom:
        return ChipPanel::SpiEeprom;
    case ChipClass::Microwire:
        return ChipPanel::Microwire;
    case ChipClass::I2cEeprom:
    case ChipClass::SensorEeprom:
        return ChipPanel::I2c;
    }
    return ChipPanel::I2c;
}

void MCUNameEditChange(Station& st) {
    Panel& p = st.panel;
    ChipProfile& chip = st.chip;
    InfoLog& log = st.log;
    const Env& env = st.env;
    const ChipClass cls = ClassOf(chip.FamilyCode);
    const bool flash = IsFlash(cls);

    p.ReadChipIDandStatus1.visible = flash;

    chip.ChipName = p.MCUNameEdit.text;
    log.WriteInfo(Fmt(env.T(msg::ChipSelected), chip.ChipName.c_str()));
    if (cls != ChipClass::SensorEeprom) {
        if (chip.ChipSize < 0x400000)
            log.WriteInfo(Fmt(env.T(msg::ChipSizeBytes), chip.ChipSize, chip.ChipSize / 1024));
        else
            log.WriteInfo(Fmt(env.T(msg::ChipSizeMegabytes), chip.ChipSize / 1024, chip.ChipSize / 1048576));
    }

    // A new chip starts a new job: data must be loaded again for it.
    st.link.RawReadActive = false;
    chip.LargeFlash = false;
    st.load.ChipSelected = true;
    st.load.DataLoaded = false;

    p.RadioGpVolt.SetIndex(0);

    p.ChkBoxNotBLK.visible = false;
    p.SpdBtnErase.visible = true;
    p.SpdBtnBlkChk.visible = true;
    p.TabSheetFlash.visible = true;

    p.LabelRD.visible = p.EditRD.visible = p.ChkBoxCPES.visible = flash;
    p.LabelDevAdr.visible = p.EditDevAdrX.visible = cls == ChipClass::I2cEeprom;
    p.BitBtnFixSN.enabled = cls != ChipClass::SensorEeprom;
    p.GroupBoxCtrl.visible = flash;
    p.RadioGroupSpd.visible = !flash;
    p.AddressWrite1.visible = cls == ChipClass::I2cEeprom;

    if (chip.ChipSize >= 1024) {
        chip.SizeKiB = chip.ChipSize / 1024;
        st.channel1.ProgressTotal = st.channel2.ProgressTotal = chip.SizeKiB;
    } else {
        chip.SizeKiB = 0;
        st.channel1.ProgressTotal = st.channel2.ProgressTotal = 1;
    }

    switch (PanelOf(chip.FamilyCode)) {
    case ChipPanel::Flash:
        ConfigureFlashPanel(chip, p);
        break;
    case ChipPanel::I2c:
        ConfigureI2cPanel(chip, p);
        break;
    case ChipPanel::Microwire:
        ConfigureMicrowirePanel(chip, p);
        break;
    case ChipPanel::SpiEeprom:
        ConfigureSpiEepromPanel(chip, p);
        break;
    }
    // A flash chip leaves the settings page on top; with its tab hidden for this chip,
    // the page control would show its controls under no tab.
    if (!p.TabChipSet.visible && p.PageControl1.active == 1) p.PageControl1.active = 0;

    p.lbFlashSize.caption = chip.SizeKiB == 0 ? Fmt(env.T(msg::FlashSizeBytes), chip.ChipSize)
                                              : Fmt(env.T(msg::FlashSizeKBytes), chip.SizeKiB);
    log.Direct(env.T(msg::ChipChoiceRule));

    st.load.RangeStart = 0;
    st.load.RangeEnd = chip.ChipSize - 1;

    if (chip.LowVoltage) p.RadioGpVolt.SetIndex(2);
}

} // namespace tqv
