#include "data/data_view.h"

#include "core/format.h"
#include "core/int_conv.h"
#include "core/texts.h"

#include <algorithm>

namespace tqv {

namespace {
constexpr int64_t Page = 512;
uint32_t NotBelowZero(int64_t v) {
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}
} // namespace

DataView::DataView(const DataBuffer& buffer, const LoadState& load) : buffer_(buffer), load_(load) {
    TDataViewForm.caption = msg::DataViewCaption.en;
    Label1.caption = msg::DataViewGoto.en;
    EditAddr.text = "0x00000000";
    BitBtnGo.caption = msg::DataViewGo.en;
    BitBtnPagUp.caption = msg::DataViewPageUp.en;
    BitBtnPagDw.caption = msg::DataViewPageDown.en;
    BitBtn3.caption = msg::DataViewOk.en;
    BitBtnGo.onClick = [this] { BitBtnGoClick(); };
    BitBtnPagUp.onClick = [this] { BitBtnPagUpClick(); };
    BitBtnPagDw.onClick = [this] { BitBtnPagDwClick(); };
    BitBtn3.onClick = [this] { BitBtn3Click(); };
}

int64_t DataView::RangeEndValue() const {
    if (load_.RangeEnd == load_.RangeStart - 1 && load_.RangeStart == 0) return -1;
    return load_.RangeEnd;
}

void DataView::FormShow() {
    ViewOffset = 0;
    TDataViewForm.closeRequested = false;
    TDataViewForm.result = Window::Result::None;
    RedrawViewer();
}

void DataView::RedrawViewer() {
    // A page is 512 cells: written digit by digit rather than formatted one by one, the
    // same text ("0x%0.8x " for the address, " %0.2x " for a byte, four blanks past the
    // end of the buffer) at a fraction of the cost.
    static constexpr char Digits[] = "0123456789ABCDEF";
    DataViewMemo.Clear();
    DataViewMemo.Append(msg::DataViewHeader.en);
    const uint8_t* mem = buffer_.data();
    for (uint32_t i = 0; i < 32; ++i) {
        const uint64_t line = uint64_t{ViewOffset} + 16 * uint64_t{i};
        const auto address = static_cast<uint32_t>(line);
        char text[11 + 16 * 4];
        char* out = text;
        *out++ = '0';
        *out++ = 'x';
        for (int shift = 28; shift >= 0; shift -= 4)
            *out++ = Digits[(address >> shift) & 0xF];
        *out++ = ' ';
        for (uint64_t a = line; a < line + 16; ++a) {
            const bool inside = a < DataBuffer::size();
            *out++ = ' ';
            *out++ = inside ? Digits[mem[a] >> 4] : ' ';
            *out++ = inside ? Digits[mem[a] & 0xF] : ' ';
            *out++ = ' ';
        }
        DataViewMemo.Append(std::string(text, static_cast<size_t>(out - text)));
    }
}

void DataView::BitBtnPagUpClick() {
    ViewOffset = ViewOffset > Page ? ViewOffset - static_cast<uint32_t>(Page) : 0;
    RedrawViewer();
}

void DataView::BitBtnPagDwClick() {
    const int64_t end = RangeEndValue();
    if (end - Page > int64_t{ViewOffset})
        ViewOffset += static_cast<uint32_t>(Page);
    else
        ViewOffset = NotBelowZero(end - (Page - 1));
    RedrawViewer();
}

void DataView::BitBtnGoClick() {
    const int64_t value = StrToUInt32(EditAddr.text);
    const int64_t end = RangeEndValue();
    ViewOffset = NotBelowZero(std::min(value, end)) & ~uint32_t{0xF};
    RedrawViewer();
}

void DataView::FormKeyDown(ViewKey key) {
    switch (key) {
    case ViewKey::PageUp:
    case ViewKey::Up:
        BitBtnPagUpClick();
        break;
    case ViewKey::PageDown:
    case ViewKey::Down:
        BitBtnPagDwClick();
        break;
    case ViewKey::Home:
        ViewOffset = 0;
        RedrawViewer();
        break;
    case ViewKey::End:
        ViewOffset = NotBelowZero(RangeEndValue() - (Page - 1));
        RedrawViewer();
        break;
    case ViewKey::Other:
        break;
    }
}

void DataView::BitBtn3Click() {
    TDataViewForm.Close(Window::Result::Ok);
}

} // namespace tqv
