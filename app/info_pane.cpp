#include "app/info_pane.h"

#include "app/station.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/format.h"

namespace tqv {

void ClearInformation1Click(Station& st) {
    st.panel.InfoMemo.Clear();
}

void CopyInformation1Click(Station& st) {
    std::string text;
    const auto& lines = st.panel.InfoMemo.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    st.seams.ui.SetClipboardText(text);
}

void SaveInformationtoFile1Click(Station& st) {
    FileDialogRequest request;
    request.filter = st.env.T(msg::InfoSaveFilter);
    request.defaultExt = st.env.T(msg::InfoSaveDefaultExt);
    const auto path = st.seams.files.SaveFile(request);
    if (!path || path->empty()) return;
    std::string content;
    for (const auto& line : st.panel.InfoMemo.lines) {
        content += line;
        content += "\r\n";
    }
    ReplaceFileAtomically(*path, content.data(), content.size());
}

void WireInfoPane(Station& st) {
    Panel& p = st.panel;
    p.ClearInformation1.onClick = st.Handler([&st] { ClearInformation1Click(st); });
    p.CopyInformation1.onClick = st.Handler([&st] { CopyInformation1Click(st); });
    p.SaveInformationtoFile1.onClick = st.Handler([&st] { SaveInformationtoFile1Click(st); });
    p.SaveInfotoFile1.onClick = st.Handler([&st] { SaveInformationtoFile1Click(st); });
}

} // namespace tqv
