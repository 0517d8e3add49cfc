#pragma once
// The program: the Station, its eight windows (created once, in this order) and the
// binders that keep them showing the model.

#include "app/live_state.h"
#include "app/record_builder.h"
#include "app/station.h"
#include "records/record_keeper.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tqv {

class Binder;
class QtDialogs;
class TQVProgrammer;

class Program {
public:
    // dialogs: where windows with a model register for Dialogs::ShowModal; may be null
    // when the seams are fakes.
    Program(Edition edition, Seams& seams, QtDialogs* dialogs = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The main window's first show: the start-up sequence runs before the window is
    // painted, so its first picture already shows the edition's captions.
    void Start();
    // A project named on the command line, once the program has started: the load
    // command after its dialog, as if the operator had chosen this file.
    void OpenProject(const std::string& path);

    // A signal asked the program to end: it closes as Exit closes it (the ports, then
    // the log) and ends with exitCode. An open box or dialog is closed first, as the
    // operator's close box would, and the close itself runs only once every loop it
    // opened has unwound, so no handler goes on under a closed program. The caller makes
    // sure no one is left to answer a box (the seams are unattended).
    void StopOnSignal(int exitCode);
    // The code a stop asked for; nothing while no stop was asked for.
    std::optional<int> StopCode() const { return stopCode_; }
    // From the loop the program runs in from now on; before it, the stop is finished by
    // the caller with FinishStop once nothing else is on the stack.
    void EnterMainLoop() { mainLoop_ = true; }
    // Closes the main window as Exit does and returns the stop's exit code; once only.
    int FinishStop();

    // Pushes the model of every window to its widgets.
    void SyncAll();
    // A port came or went: bind or release it, as the watcher of the ports tells.
    void PortsChanged();
    // A window with a model: its binder joins SyncAll and, with a dialog registry, the
    // dialog becomes what Dialogs::ShowModal shows for set.
    void AddWindowModel(ControlSet& set, QWidget* window);

    Station& St() { return station_; }
    TQVProgrammer& MainWindow() { return *main_; }
    // The eight windows in the order they were created, the main window first.
    std::vector<QWidget*> Windows() const;

private:
    Station station_;
    // Before the windows, after the station: each chip's record, built from its outcome.
    std::unique_ptr<records::RecordKeeper> recordKeeper_;
    std::unique_ptr<RecordBuilder> recordBuilder_;
    std::unique_ptr<LiveReporter> liveReporter_;
    QtDialogs* dialogs_;
    std::unique_ptr<TQVProgrammer> main_;
    std::vector<QPointer<QWidget>> windows_;
    std::vector<std::unique_ptr<Binder>> binders_;
    std::vector<Binder*> extraBinders_; // owned by their windows
    std::optional<int> stopCode_;
    bool mainLoop_ = false;
    // The timers rest while nothing runs; an operation wakes them in the step that
    // starts it, whichever way it was started.
    struct TimerWaker : OutcomeListener {
        explicit TimerWaker(Program& p) : program(p) {}
        void OperationStarted(int channel, Operation operation) override;
        // The tick after an end finds nothing to do and stops the timers itself.
        void OperationEnded(const OperationOutcome& /*outcome*/) override {}
        Program& program;
    } timerWaker_{*this};
    bool stopped_ = false;

    void FinishStopWhenUnwound();
    void AttachRecords();
};

// The application title: the QApplication's name and the title of every message box.
void SetApplicationTitle(Edition edition);

} // namespace tqv
