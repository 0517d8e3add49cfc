#pragma once
// The log file written when the main window closes, and the "Config Log File." dialog
// whose controls are its configuration for the run: there is no other copy of the
// settings, so the close reads the dialog's state directly.

#include "core/controls.h"
#include "core/info_log.h"

#include <chrono>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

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
// The working file goes once the log is safely written, or when none is wanted; it
// stays when the log could not be written, so the next start keeps its lines.
bool WriteLogFileAtClose(Station& st);

// The pane's lines on disk while the program runs, so that a run that never reaches its
// close (killed, crashed, the power gone) still leaves its log. Each line is written to
// the kernel as it comes, ended by CR LF like the log; a sync at most every
// WorkingLogSyncInterval bounds what a power cut can take. The file is locked for the
// life of the run, so another program starting in the same directory leaves it alone.
// A clear of the pane does not reach it: it is only the safety copy.
class LogWorkingFile : public InfoLineSink {
public:
    LogWorkingFile() = default;
    ~LogWorkingFile() override; // the file stays: only Discard removes it
    LogWorkingFile(const LogWorkingFile&) = delete;
    LogWorkingFile& operator=(const LogWorkingFile&) = delete;

    // Starts a working file in logDir, named from the moment and this process. False
    // when it cannot be made; the run goes on without one.
    bool Start(const std::string& logDir, const std::tm& now);
    void LineWritten(const std::string& line) override;
    // The run's log is written, or none was wanted: the working file goes.
    void Discard();
    // The log could not be written: the file stays for the next start to keep.
    void Keep();

    bool Active() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    void Close();

    int fd_ = -1;
    std::string path_;
    std::string dir_;
    off_t size_ = 0; // what the file holds of whole lines
    std::chrono::steady_clock::time_point synced_{};
};

inline constexpr std::chrono::seconds WorkingLogSyncInterval{5};

// Whether a file name in the Log directory is a working file (never a finished log).
bool IsWorkingLogName(const std::string& name);

// The working files that runs in logDir left behind without their close become log
// files beside them, QV_yyyy_MM_dd_HH_mm_ss.log named from the moment their last line
// was written (a "_n" before ".log" where that name is taken: a finished log is never
// replaced). One holding no more than the start-up lines goes, as such a run would have
// left no log. Files still locked by a running program are left alone. Returns the logs
// made.
std::vector<std::string> RecoverWorkingLogs(const std::string& logDir);

void WireLogFile(Station& st);

} // namespace tqv
