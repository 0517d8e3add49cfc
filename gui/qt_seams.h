#pragma once
// The seams of core/seams.h that need widgets: message boxes, the clipboard, file
// dialogs and modal windows. The clock, the random source, the ports and the scheduler
// need no display and live in platform/.

#include "core/seams.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
class QDialog;
class QFileDialog;

namespace tqv {

class Binder;

class QtUiEffects : public UiEffects {
public:
    // title: the application title, shown on every message box. beforeModal runs before
    // a box opens, so the windows behind it show the current state.
    QtUiEffects(QString title, std::function<QWidget*()> parent, std::function<void()> beforeModal);
    void MessageBox(BoxIcon icon, const std::string& text) override;
    void SetClipboardText(const std::string& text) override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;

    // No operator to answer (the program is ending on a signal): a box's text goes to
    // the standard error stream and the box is not shown.
    bool unattended = false;

private:
    QString title_;
    std::function<QWidget*()> parent_;
    std::function<void()> beforeModal_;
};

// The program's "Text|pat;pat|Text|pat" filter in Qt's "Text (pat pat);;Text (pat)" form.
QStringList QtNameFilters(const std::string& filter);
// A default extension as the program writes it ("*.log", ".log" or "log") as Qt's suffix.
QString QtDefaultSuffix(const std::string& defaultExt);

// Sets a file dialog up as the request says: title, mode, filters shown with the labels
// as written, the filter chosen, default suffix, initial name, and whether an existing
// file is confirmed.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save);

class QtFileDialogs : public FileDialogs {
public:
    QtFileDialogs(std::function<QWidget*()> parent, std::function<void()> beforeModal);
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

    // No operator to choose: every dialog is cancelled unseen.
    bool unattended = false;

private:
    std::optional<std::string> Run(const FileDialogRequest& request, bool save);
    std::function<QWidget*()> parent_;
    std::function<void()> beforeModal_;
};

// Shows the QDialog registered for a window model, its binder pushing first.
class QtDialogs : public Dialogs {
public:
    void Register(ControlSet& set, QDialog* dialog, Binder* binder);
    // A window that mirrors its model itself: run shows it modally and returns the
    // QDialog result.
    void Register(ControlSet& set, std::function<int()> run);
    void ShowModal(ControlSet& window) override;

    // Runs before a dialog opens, so the windows behind it show the current state.
    std::function<void()> beforeModal;
    // No operator to answer: every dialog ends as Cancel ends it, unseen.
    bool unattended = false;

private:
    struct Entry {
        ControlSet* set;
        QDialog* dialog;
        Binder* binder;
        std::function<int()> run;
    };
    std::vector<Entry> entries_;
};

} // namespace tqv
