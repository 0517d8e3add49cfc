#pragma once
// The main window's first show and its close.

namespace tqv {

class Station;

// The start-up sequence, run once when the main window is first shown (before it is
// painted, so the English edition never shows the layout's captions). Nothing in it
// fails the program: a Log directory that cannot be made is left for the log file to
// report at close.
void FormShow(Station& st);

// Exit (toolbar "Exit", File > Exit): closes the ports, then asks the window to close,
// which runs FormClose like every other way of closing it.
void SpdBtnExitClick(Station& st);

// The close of the main window, whatever started it: the ports are closed (channel 1
// first), then the log file is written. False when the window must stay open.
bool FormClose(Station& st);

// The firmware image and the Log directory are looked up here, in the start directory.
inline constexpr const char* FirmwareImageName = "TLxQVZeza.TFR";
inline constexpr const char* LogDirName = "Log";

// Connects Exit and the information pane's commands to their controls.
void WireStartup(Station& st);

} // namespace tqv
