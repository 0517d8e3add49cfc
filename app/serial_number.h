#pragma once
// Serial numbers written into the image: the online number stored before each Program
// or Auto run and advanced after each good verification, and the fixed text of the
// "Config S/N Constant" dialog.

#include "core/controls.h"

#include <cstdint>

namespace tqv {

class Station;

// The "Config S/N Constant" dialog as the logic sees it.
struct ConfigSNForm : ControlSet {
    Window TConfigSNForm{this, "TConfigSNForm"};
    Label Label1{this, "Label1"};
    Edit AddrEditSN{this, "AddrEditSN"};
    Label Label2{this, "Label2"};
    Edit EditDataSN{this, "EditDataSN"};
    Button BitBtnOK{this, "BitBtnOK"};
    Button BitBtnCancel{this, "BitBtnCancel"};
};

void InitConfigSNForm(ConfigSNForm& form);

// Enables the serial-number controls exactly when "Enable S/N" is checked.
void CheckBoxSNClick(Station& st);
// Writes the collected number into the image at the collected address (when online
// serial numbers are on) and reports the new checksums. Refuses, writing nothing, when
// the four bytes would not all fit in the image.
void StoreSerialNumber(Station& st);
// Adds the gain to the number after a successful verification (online serial numbers).
void AdvanceSerialNumber(Station& st);
// Shows the fixed-S/N dialog.
void BitBtnFixSNClick(Station& st);
// OK of the fixed-S/N dialog.
void ConfigSNOkClick(Station& st);

void WireSerialNumbers(Station& st);

} // namespace tqv
