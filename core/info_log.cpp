#include "core/info_log.h"

#include "core/format.h"
#include "core/texts.h"

namespace tqv {

InfoLog::InfoLog(Memo& pane, Clock& clock, Edition edition) : pane_(pane), clock_(clock) {
    pane_.maxLines = InfoPaneMaxLines;
    pane_.droppedText = msg::InfoLinesDropped(edition);
}

std::string InfoLog::TimeText() {
    const std::tm t = clock_.Now();
    return Fmt("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

void InfoLog::Append(std::string line) {
    if (sink_) sink_->LineWritten(line);
    pane_.Append(std::move(line));
}

void InfoLog::WriteInfo(const std::string& text) {
    Append("> " + TimeText() + " " + text);
}
void InfoLog::WriteInfoC1(const std::string& text) {
    Append("> " + TimeText() + " C1: " + text);
}
void InfoLog::WriteInfoC2(const std::string& text) {
    Append("> " + TimeText() + " C2: " + text);
}
void InfoLog::Direct(const std::string& text) {
    Append(text);
}

} // namespace tqv
