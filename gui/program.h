#pragma once
// The program: the Station, its eight windows (created once, in this order) and the
// binders that keep them showing the model.

#include "app/station.h"

#include <QPointer>

#include <memory>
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

    // Pushes the model of every window to its widgets.
    void SyncAll();
    // A window with a model: its binder joins SyncAll and, with a dialog registry, the
    // dialog becomes what Dialogs::ShowModal shows for set.
    void AddWindowModel(ControlSet& set, QWidget* window);

    Station& St() { return station_; }
    TQVProgrammer& MainWindow() { return *main_; }
    // The eight windows in the order they were created, the main window first.
    std::vector<QWidget*> Windows() const;

private:
    Station station_;
    QtDialogs* dialogs_;
    std::unique_ptr<TQVProgrammer> main_;
    std::vector<QPointer<QWidget>> windows_;
    std::vector<std::unique_ptr<Binder>> binders_;
    std::vector<Binder*> extraBinders_; // owned by their windows
};

// The application title: the QApplication's name and the title of every message box.
void SetApplicationTitle(Edition edition);

} // namespace tqv
