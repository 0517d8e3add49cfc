#pragma once
// The main window's reaction to a new chip name: the log lines of the choice, the
// derived sizes, the reset of the operation state and the panel of the chip's family.

#include <cstdint>

namespace tqv {

class Station;

// The four configurations of the chip-settings panel, one per family class.
enum class ChipPanel { Flash, I2c, Microwire, SpiEeprom };

// Below 0xA0 flash, 0xB0 SPI EEPROM, 0xC0 Microwire, everything else (0xA0, 0xD0) I2C.
ChipPanel PanelOf(uint8_t familyCode);

// Runs when a chip name written into MCUNameEdit differs from the text there: after a
// choice in the selection dialog and after a project load.
void MCUNameEditChange(Station& st);

} // namespace tqv
