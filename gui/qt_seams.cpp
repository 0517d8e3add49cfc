#include "gui/qt_seams.h"

#include "gui/binder.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace tqv {

QtUiEffects::QtUiEffects(QString title, std::function<QWidget*()> parent, std::function<void()> beforeModal)
    : title_(std::move(title)), parent_(std::move(parent)), beforeModal_(std::move(beforeModal)) {}

void QtUiEffects::MessageBox(BoxIcon icon, const std::string& text) {
    if (unattended) {
        std::fprintf(stderr, "%s: %s\n", title_.toUtf8().constData(), text.c_str());
        return;
    }
    if (beforeModal_) beforeModal_();
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
    case BoxIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case BoxIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    case BoxIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    }
    QMessageBox box(qicon, title_, QString::fromStdString(text), QMessageBox::Ok,
                    parent_ ? parent_() : nullptr);
    box.exec();
}

void QtUiEffects::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// The override cursor stacks, as the scopes do.
void QtUiEffects::BeginBusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtUiEffects::EndBusyCursor() {
    QApplication::restoreOverrideCursor();
}

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString QtDefaultSuffix(const std::string& defaultExt) {
    QString s = QString::fromStdString(defaultExt).trimmed();
    while (s.startsWith(QLatin1Char('*')) || s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    return s;
}

QtFileDialogs::QtFileDialogs(std::function<QWidget*()> parent, std::function<void()> beforeModal)
    : parent_(std::move(parent)), beforeModal_(std::move(beforeModal)) {}

std::optional<std::string> QtFileDialogs::OpenFile(const FileDialogRequest& request) {
    return Run(request, false);
}
std::optional<std::string> QtFileDialogs::SaveFile(const FileDialogRequest& request) {
    return Run(request, true);
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save) {
    // A dialog without a title of its own keeps Qt's ("Open", "Save As"), as the
    // platform's dialogs do.
    if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The labels carry their own patterns, as the program wrote them; Qt would add the
    // patterns a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype i =
            request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
        dialog.selectNameFilter(filters[i]);
    }
    const QString suffix = QtDefaultSuffix(request.defaultExt);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
}

std::optional<std::string> QtFileDialogs::Run(const FileDialogRequest& request, bool save) {
    if (unattended) return std::nullopt;
    if (beforeModal_) beforeModal_();
    QFileDialog dialog(parent_ ? parent_() : nullptr);
    ConfigureFileDialog(dialog, request, save);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first().toStdString();
}

void QtDialogs::Register(ControlSet& set, QDialog* dialog, Binder* binder) {
    entries_.push_back({&set, dialog, binder, {}});
}

void QtDialogs::Register(ControlSet& set, std::function<int()> run) {
    entries_.push_back({&set, nullptr, nullptr, std::move(run)});
}

void QtDialogs::ShowModal(ControlSet& window) {
    for (const Entry& e : entries_) {
        if (e.set != &window) continue;
        Window* model = nullptr;
        for (Control* c : window.Controls())
            if (c->kind == ControlKind::Window) {
                model = static_cast<Window*>(c);
                break;
            }
        if (unattended) {
            if (model && model->result == Window::Result::None) model->result = Window::Result::Cancel;
            return;
        }
        // The logic has just filled the window's model in, untouched as yet.
        if (beforeModal) beforeModal();
        window.Touch();
        if (e.binder) e.binder->Sync();
        const int rc = e.run ? e.run() : e.dialog->exec();
        // The close box ends a dialog as Cancel does.
        if (model && model->result == Window::Result::None && rc == QDialog::Rejected)
            model->result = Window::Result::Cancel;
        window.Touch();
        return;
    }
}

} // namespace tqv
