#include "cli/headless_seams.h"

#include "app/station.h"
#include "chips/chip_catalogue.h"

#include <cstdio>
#include <strings.h>

namespace tqv::cli {

void HeadlessUi::MessageBox(BoxIcon icon, const std::string& text) {
    if (beforeLine) beforeLine();
    const char* kind = "Information";
    switch (icon) {
    case BoxIcon::Information:
        break;
    case BoxIcon::Error:
        kind = "Error";
        ++errorBoxes;
        break;
    case BoxIcon::Warning:
        kind = "Warning";
        break;
    }
    boxes.push_back(text);
    std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    std::fflush(stderr);
}

std::optional<std::string> HeadlessFileDialogs::OpenFile(const FileDialogRequest&) {
    std::optional<std::string> answer = std::move(openAnswer);
    openAnswer.reset();
    return answer;
}

void HeadlessDialogs::ShowModal(ControlSet& window) {
    if (station && &window == &station->rdSet) {
        RdSetForm& f = station->rdSet;
        // As the operator would: the radio button of the choice (the file-size one only
        // when a file is loaded, which the options ensure), then OK.
        if (options_.readSize == ReadSize::Data && f.RadioBtnRFIL.enabled)
            f.RadioBtnRFIL.SetChecked(true);
        else
            f.RadioBtnRCP.SetChecked(true);
        f.BitBtn1.Click();
    } else if (station && &window == &station->setAdr) {
        SetAdrForm& f = station->setAdr;
        f.EditAdr.SetText(options_.address);
        f.EditData.SetText(options_.data);
        f.BitBtn1.Click();
    }
    // A dialog its OK left open (refused data) or one the command line cannot answer is
    // closed as the close box would.
    for (Control* c : window.Controls())
        if (c->kind == ControlKind::Window) {
            auto* w = static_cast<Window*>(c);
            if (!w->closeRequested) w->Close(Window::Result::Cancel);
            break;
        }
}

std::vector<std::string> CliPortSource::ListCandidates() {
    return listed_.empty() ? system_.ListCandidates() : listed_;
}

std::optional<int> FindChipRow(const std::string& name) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (strcasecmp(rows[i].Caption, name.c_str()) == 0) return static_cast<int>(i);
    return std::nullopt;
}

} // namespace tqv::cli
