#include "app/dialogs.h"

#include "app/station.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/int_conv.h"
#include "link/requests.h"

#include <string>

namespace tqv {

namespace {

// The dialogs are shown again and again; a close request or result left from the last
// show must not end or answer this one.
void ResetClose(Window& window) {
    window.closeRequested = false;
    window.result = Window::Result::None;
}

// The two choices of the read-size dialog form one radio group: checking one clears
// the other. Only the newly checked button's click counts, as with radio buttons.
void RadioBtnClick(Check& clicked, Check& other) {
    if (clicked.checked) other.checked = false;
}

} // namespace

void InitSetAdrForm(SetAdrForm& f) {
    f.TSetAdrForm.caption = msg::SetAdrCaption.en;
    f.Label1.caption = msg::SetAdrStartLabel.en;
    f.EditAdr.text = msg::SetAdrStartText.en;
    f.Label2.caption = msg::SetAdrDataLabel.en;
    f.EditData.text.clear();
    f.BitBtn1.caption = msg::DialogOk.en;
}

void InitRdSetForm(RdSetForm& f) {
    // The layout's own texts; every show sets the edition's.
    f.TRdSetForm.caption = msg::RdSetCaption.en;
    f.RadioBtnRCP.caption = msg::ReadByChipSize.cn;
    f.RadioBtnRCP.checked = true;
    f.RadioBtnRFIL.caption = msg::ReadByFileSize.cn;
    f.RadioBtnRFIL.checked = false;
    f.RadioBtnRFIL.enabled = false;
    f.BitBtn1.caption = msg::DialogOk.en;
}

void SetAdrOkClick(Station& st) {
    SetAdrForm& f = st.setAdr;
    AddressWriteData& w = st.addressWrite;
    // Typed text is UTF-8: its bytes are what the chip receives, so they are what counts.
    const std::string& text = f.EditData.text;
    if (text.empty()) {
        w.AddrWriteLength = 0;
        w.AddrWriteData.clear();
        f.TSetAdrForm.Close(Window::Result::Ok);
        return;
    }
    uint32_t start = 0;
    if (!f.EditAdr.text.empty()) {
        try {
            start = StrToUInt32(f.EditAdr.text);
        } catch (const ConversionError&) {
            // The dialog ends without an answer; the handler boundary shows the text.
            f.TSetAdrForm.Close(Window::Result::Cancel);
            throw;
        }
    }
    if (text.size() > WriteAddressMaxData) {
        st.env.Info(Fmt(st.env.T(msg::AddrWriteTooMuchData), static_cast<uint32_t>(WriteAddressMaxData)));
        f.EditData.focusRequested = true;
        return;
    }
    w.AddrWriteStart = static_cast<uint16_t>(start);
    w.AddrWriteLength = static_cast<uint16_t>(text.size());
    w.AddrWriteData.assign(text.begin(), text.end());
    f.TSetAdrForm.Close(Window::Result::Ok);
}

void RdSetFormShow(Station& st) {
    RdSetForm& f = st.rdSet;
    const bool loaded = st.load.DataLoaded;
    f.RadioBtnRCP.SetChecked(!loaded);
    f.RadioBtnRFIL.SetChecked(loaded);
    f.RadioBtnRFIL.enabled = loaded;
    f.RadioBtnRCP.caption = st.env.T(msg::ReadByChipSize);
    f.RadioBtnRFIL.caption = st.env.T(msg::ReadByFileSize);
}

void RdSetOkClick(Station& st) {
    RdSetForm& f = st.rdSet;
    st.load.ReadSize = f.RadioBtnRFIL.checked ? st.chip.ChipSize : st.chip.ChipCapacity;
    f.TRdSetForm.Close(Window::Result::Ok);
}

Window::Result ShowSetAdrForm(Station& st) {
    ResetClose(st.setAdr.TSetAdrForm);
    st.seams.dialogs.ShowModal(st.setAdr);
    return st.setAdr.TSetAdrForm.result;
}

Window::Result ShowRdSetForm(Station& st) {
    ResetClose(st.rdSet.TRdSetForm);
    RdSetFormShow(st);
    st.seams.dialogs.ShowModal(st.rdSet);
    return st.rdSet.TRdSetForm.result;
}

void WireDialogs(Station& st) {
    InitSetAdrForm(st.setAdr);
    InitRdSetForm(st.rdSet);
    st.setAdr.BitBtn1.onClick = st.Handler([&st] { SetAdrOkClick(st); });
    RdSetForm& rd = st.rdSet;
    rd.RadioBtnRCP.onClick = [&rd] { RadioBtnClick(rd.RadioBtnRCP, rd.RadioBtnRFIL); };
    rd.RadioBtnRFIL.onClick = [&rd] { RadioBtnClick(rd.RadioBtnRFIL, rd.RadioBtnRCP); };
    rd.BitBtn1.onClick = st.Handler([&st] { RdSetOkClick(st); });
}

} // namespace tqv
