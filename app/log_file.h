#pragma once
// The log file written when the main window closes, and the "Config Log File." dialog
// whose controls are its configuration for the run: there is no other copy of the
// settings, so the close reads the dialog's state directly.

#include "core/controls.h"

#include <ctime>
#include <string>

namespace tqv {

class Station;

// "Config Log File.".
struct LogCfgForm : ControlSet {
    Window TLogCfgForm{this, "TLogCfgForm"};
    Check CheckBoxLog{this, "CheckBoxLog"};     // write a log at close
    Radio RadioGrpCreat{this, "RadioGrpCreat"}; // 0 automatic log, 1 the operator's file
    Radio RadioGrpMod{this, "RadioGrpMod"};     // the operator's file: 0 new, 1 overwrite, 2 append
    Label LabelLogName{this, "LabelLogName"};
    Edit EditLogName{this, "EditLogName"};
    Button SpeedButtonOP{this, "SpeedButtonOP"};
    Button OK{this, "OK"};
};

inline constexpr int LogCreatAutomatic = 0;
inline constexpr int LogCreatUser = 1;
inline constexpr int LogModeNew = 0;
inline constexpr int LogModeOverwrite = 1;
inline constexpr int LogModeAppend = 2;

// The start state: log on, automatic log, the operator's controls disabled.
void InitLogCfgForm(LogCfgForm& form);

// File > "Config Log File": shows the dialog.
void N5Click(Station& st);
// The log on or off. Off disables every other choice, keeping its value; on enables
// them all again.
void CheckBoxLogClick(Station& st);
// The choice between the automatic log and the operator's file. Either way the mode
// starts again at "new file"; the automatic log also empties the file name.
void RadioGrpCreatClick(Station& st);
// Browses for the operator's log file.
void SpeedButtonOPClick(Station& st);
// Refuses to close while the operator's log is on without a name.
void OKClick(Station& st);

// The automatic log's file, from the moment of closing: StartDir/Log/QV_yyyy_MM_dd_HH_mm_ss.log.
std::string AutomaticLogPath(const std::string& startDir, const std::tm& closing);

// Writes the information pane to the log file as the dialog says. Returns false when
// the close must not go on: the operator's file, to be replaced, could not be written
// (the reason has been shown). Every other failure lets the close go on.
bool WriteLogFileAtClose(Station& st);

void WireLogFile(Station& st);

} // namespace tqv
