#include "app/chip_commands.h"

#include "app/chip_change.h"
#include "app/operations.h"
#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "chips/chip_settings.h"

namespace tqv {

void DevButtonClick(Station& st) {
    if (!st.chipChooser || RefusedWhileImageInUse(st)) return;
    const ChipButtonGeometry g = st.chipChooser->ButtonGeometry();
    const int x = g.DevButtonLeft + g.WindowLeft + g.DevButtonWidth + 15;
    const int y = g.GroupBox2Top + g.WindowTop + 120;
    const std::optional<int> choice = st.chipChooser->ChooseChip(x, y);
    const std::span<const ChipRow> rows = ChipCatalogue();
    if (!choice || *choice < 0 || static_cast<size_t>(*choice) >= rows.size()) return;
    ChipRowClick(rows[static_cast<size_t>(*choice)], st.chip, st.config.OptionFlags, st.panel.MCUNameEdit);
    st.chip.ChipCapacity = st.chip.ChipSize;
}

void WireChipCommands(Station& st) {
    Panel& p = st.panel;
    p.DevButton.onClick = st.Handler([&st] { DevButtonClick(st); });
    p.MCUNameEdit.onChange = st.Handler([&st] { MCUNameEditChange(st); });
    p.ComBoxWP8.onChange = st.Handler([&st] { ComBoxWP8Change(st.chip, st.panel); });
    p.ComBoxWPF.onChange = st.Handler([&st] { ComBoxWPFChange(st.chip, st.panel); });
    p.ChkBoxSRWD.onClick = st.Handler([&st] { ChkBoxSRWDClick(st.chip, st.panel); });
    p.RadioGpVolt.onClick = st.Handler([&st] { RadioGpVoltClick(st.panel, st.log, st.config.OptionFlags); });
}

} // namespace tqv
