#pragma once
// "View Data Buffer Form": 512 bytes of the buffer at a time in hex. The window's
// controls and the logic behind them; the GUI only mirrors and forwards keys.

#include "core/controls.h"
#include "core/edition.h"
#include "data/data_buffer.h"

#include <cstdint>

namespace tqv {

enum class ViewKey { PageUp, PageDown, Up, Down, Home, End, Other };

class DataView : public ControlSet {
public:
    DataView(const DataBuffer& buffer, const LoadState& load);

    Window TDataViewForm{this, "TDataViewForm"};
    Memo DataViewMemo{this, "DataViewMemo"};
    Label Label1{this, "Label1"};
    Edit EditAddr{this, "EditAddr"};
    Button BitBtnGo{this, "BitBtnGo"};
    Button BitBtnPagUp{this, "BitBtnPagUp"};
    Button BitBtnPagDw{this, "BitBtnPagDw"};
    Button BitBtn3{this, "BitBtn3"};

    uint32_t ViewOffset = 0;

    void FormShow();
    void BitBtnPagUpClick();
    void BitBtnPagDwClick();
    // Throws ConversionError for a text that is not a number; ViewOffset then stays.
    void BitBtnGoClick();
    void FormKeyDown(ViewKey key);
    void BitBtn3Click();
    void RedrawViewer();

private:
    // RangeEnd as a signed value: an end one below a start of 0 is -1, the empty range.
    int64_t RangeEndValue() const;
    const DataBuffer& buffer_;
    const LoadState& load_;
};

} // namespace tqv
