#pragma once
// The log file written when the main window closes.

namespace tqv {

class Station;

// Writes the information pane to the log file as the log configuration says. Returns
// false when the close must not go on (a user log that could not be replaced).
//
// The log configuration and its writing are not built yet: until they are, nothing is
// written and the close always goes on.
bool WriteLogFileAtClose(Station& st);

} // namespace tqv
