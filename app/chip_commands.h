#pragma once
// The chip box of the main window: the chip button, the chip-name field and the
// chip-settings controls, wired to their handlers.

namespace tqv {

class Station;

// Opens the chip selection beside the chip button and, after a choice, takes the chip's
// capacity. Closing the dialog without a choice changes nothing.
void DevButtonClick(Station& st);

// Sets the handlers of DevButton, MCUNameEdit, the protection lists, ChkBoxSRWD and
// RadioGpVolt.
void WireChipCommands(Station& st);

} // namespace tqv
