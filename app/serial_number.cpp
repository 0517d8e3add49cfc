#include "app/serial_number.h"

#include "app/station.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/int_conv.h"

#include <string>

namespace tqv {

namespace {

// Refuses an image write of length bytes from address that would not fit in the image.
void CheckFits(Station& st, uint32_t address, size_t length) {
    if (static_cast<uint64_t>(address) + length > DataBufferSize)
        throw CommandError(Fmt(st.env.T(msg::SnBeyondBuffer), address));
}

bool OnlineSerialNumbers(const Panel& p) {
    return p.ChkBoxPCSN.checked && p.CheckBoxSN.checked;
}

} // namespace

void InitConfigSNForm(ConfigSNForm& f) {
    f.TConfigSNForm.caption = msg::FixedSnCaption.en;
    f.Label1.caption = "数据存储首地址：   ";
    f.AddrEditSN.text = "0x00000000";
    f.AddrEditSN.maxLength = 10;
    f.Label2.caption = "数据内容：   ";
    f.EditDataSN.maxLength = 255;
    f.BitBtnOK.caption = "OK";
    f.BitBtnCancel.caption = "Cancel";
}

void CheckBoxSNClick(Station& st) {
    Panel& p = st.panel;
    const bool on = p.CheckBoxSN.checked;
    for (Control* c : {static_cast<Control*>(&p.SNEdit), static_cast<Control*>(&p.GainEdit),
                       static_cast<Control*>(&p.AddrEdit), static_cast<Control*>(&p.ChkBoxPCSN),
                       static_cast<Control*>(&p.SNOrderChk), static_cast<Control*>(&p.ChkBoxStrSN),
                       static_cast<Control*>(&p.BitBtnFixSN)})
        c->enabled = on;
}

void StoreSerialNumber(Station& st) {
    if (!OnlineSerialNumbers(st.panel)) return;
    const uint32_t number = st.config.SnInitial;
    const uint32_t address = st.config.SnAddress;
    CheckFits(st, address, 4);
    const bool bigEndian = st.panel.SNOrderChk.checked;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t shift = bigEndian ? 24 - 8 * i : 8 * i;
        st.buffer[address + i] = static_cast<uint8_t>(number >> shift);
    }
    st.grid.BytesChanged(address, address + 3);
    DataRecords d = st.Data();
    ReportChecksums(d, st.load.RangeStart, st.load.RangeEnd);
}

void AdvanceSerialNumber(Station& st) {
    if (!OnlineSerialNumbers(st.panel)) return;
    st.config.SnInitial += st.config.SnGain;
    st.panel.SNEdit.SetText(Fmt("0x%0.8x", st.config.SnInitial));
}

void BitBtnFixSNClick(Station& st) {
    st.configSN.TConfigSNForm.closeRequested = false;
    st.configSN.TConfigSNForm.result = Window::Result::None;
    st.seams.dialogs.ShowModal(st.configSN);
}

void ConfigSNOkClick(Station& st) {
    ConfigSNForm& f = st.configSN;
    if (f.EditDataSN.text.empty()) {
        st.env.Info(st.env.T(msg::FixedSnEmpty));
        f.EditDataSN.focusRequested = true;
        return;
    }
    const uint32_t address = StrToUInt32(f.AddrEditSN.text);
    const std::string& text = f.EditDataSN.text;
    CheckFits(st, address, text.size());
    for (size_t i = 0; i < text.size(); ++i)
        st.buffer[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    DataRecords d = st.Data();
    ReportChipRange(d);
    f.TConfigSNForm.Close(Window::Result::Ok);
}

void WireSerialNumbers(Station& st) {
    InitConfigSNForm(st.configSN);
    st.panel.CheckBoxSN.onClick = st.Handler([&st] { CheckBoxSNClick(st); });
    st.panel.BitBtnFixSN.onClick = st.Handler([&st] { BitBtnFixSNClick(st); });
    st.configSN.BitBtnOK.onClick = st.Handler([&st] { ConfigSNOkClick(st); });
    st.configSN.BitBtnCancel.onClick = [&st] { st.configSN.TConfigSNForm.Close(Window::Result::Cancel); };
}

} // namespace tqv
