#pragma once
// The firmware image at start-up and the operator's "Do Firmware Upgrade".

namespace tqv {

class Station;

// Start-up: loads the image from the start directory, or reports it missing. A file
// that cannot be read is reported in an error box; start-up goes on without an image.
void LoadStartupFirmware(Station& st);

// "Do Firmware Upgrade": upgrades every programmer the last search found, with the
// image loaded at start-up (the file is not read again).
void DoFirmwareUpgrade1Click(Station& st);

void WireFirmwareCommands(Station& st);

} // namespace tqv
