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
        p.ChkBoxSRWD.visible = chip.ChipName != "MX25L3233";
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
    p.CheckBoxWRP.visible = chip.FamilyCode == 0xD0;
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
    if (family < 0xA0) return ChipPanel::Flash;
    if (family == 0xB0) return ChipPanel::SpiEeprom;
    if (family == 0xC0) return ChipPanel::Microwire;
    return ChipPanel::I2c;
}

void MCUNameEditChange(Station& st) {
    Panel& p = st.panel;
    ChipProfile& chip = st.chip;
    InfoLog& log = st.log;
    const Env& env = st.env;
    const uint8_t family = chip.FamilyCode;

    p.ReadChipIDandStatus1.visible = family < 0xA0;

    chip.ChipName = p.MCUNameEdit.text;
    log.WriteInfo(Fmt(env.T(msg::ChipSelected), chip.ChipName.c_str()));
    if (family < 0xD0) {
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

    p.LabelRD.visible = p.EditRD.visible = p.ChkBoxCPES.visible = family < 0xA0;
    p.LabelDevAdr.visible = p.EditDevAdrX.visible = family == 0xA0;
    p.BitBtnFixSN.enabled = family < 0xD0;
    p.GroupBoxCtrl.visible = family < 0xA0;
    p.RadioGroupSpd.visible = family >= 0xA0;
    p.AddressWrite1.visible = family == 0xA0;

    if (chip.ChipSize >= 1024) {
        chip.SizeKiB = chip.ChipSize / 1024;
        st.channel1.ProgressTotal = st.channel2.ProgressTotal = chip.SizeKiB;
    } else {
        chip.SizeKiB = 0;
        st.channel1.ProgressTotal = st.channel2.ProgressTotal = 1;
    }

    switch (PanelOf(family)) {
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

    p.lbFlashSize.caption = chip.SizeKiB == 0 ? Fmt(env.T(msg::FlashSizeBytes), chip.ChipSize)
                                              : Fmt(env.T(msg::FlashSizeKBytes), chip.SizeKiB);
    log.Direct(env.T(msg::ChipChoiceRule));

    st.load.RangeStart = 0;
    st.load.RangeEnd = chip.ChipSize - 1;

    if (chip.LowVoltage) p.RadioGpVolt.SetIndex(2);
}

} // namespace tqv
