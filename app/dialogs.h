#pragma once
// The two small modal windows of the chip commands: the address-write dialog, which
// collects the bytes Address write sends to an I2C EEPROM, and the read-size dialog,
// which asks before a Read chip on plain SPI flash how much to read.

#include "core/controls.h"

#include <cstdint>
#include <vector>

namespace tqv {

class Station;

// What the address-write dialog collected with its OK button.
struct AddressWriteData {
    uint16_t AddrWriteStart = 0;
    uint16_t AddrWriteLength = 0; // 0: nothing to write
    std::vector<uint8_t> AddrWriteData;
};

// "SetAdrForm".
struct SetAdrForm : ControlSet {
    Window TSetAdrForm{this, "TSetAdrForm"};
    Label Label1{this, "Label1"};
    Edit EditAdr{this, "EditAdr"};
    Label Label2{this, "Label2"};
    Edit EditData{this, "EditData"};
    Button BitBtn1{this, "BitBtn1"};
};

// "Read Chip Setting Dialog". The two choices are radio buttons of one group.
struct RdSetForm : ControlSet {
    Window TRdSetForm{this, "TRdSetForm"};
    Check RadioBtnRCP{this, "RadioBtnRCP"};
    Check RadioBtnRFIL{this, "RadioBtnRFIL"};
    Button BitBtn1{this, "BitBtn1"};
};

void InitSetAdrForm(SetAdrForm& form);
void InitRdSetForm(RdSetForm& form);

// OK of the address-write dialog: fills Station::addressWrite and closes with Ok. More
// data than one request carries is refused with a message and the dialog stays open.
void SetAdrOkClick(Station& st);
// Every show of the read-size dialog.
void RdSetFormShow(Station& st);
// OK of the read-size dialog: ReadSize and close.
void RdSetOkClick(Station& st);

// Shows the dialog modally (FormShow first for the read-size dialog) and returns how it
// was closed: Window::Result::Ok only for its OK button.
Window::Result ShowSetAdrForm(Station& st);
Window::Result ShowRdSetForm(Station& st);

void WireDialogs(Station& st);

} // namespace tqv
