#pragma once
// The information pane's own commands: its context menu (clear, copy, save) and the
// File menu's "Save Info to File".

#include <string>

namespace tqv {

class Station;

void ClearInformation1Click(Station& st);
void CopyInformation1Click(Station& st);
// Asks for a file and writes the pane's lines to it, each ended by CR LF. Cancelling
// does nothing; a failure throws FileError with the path and the system's reason.
void SaveInformationtoFile1Click(Station& st);

// Connects the pane's commands to their menu entries.
void WireInfoPane(Station& st);

} // namespace tqv
