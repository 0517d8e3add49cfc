/*
 * Builds the log's lines and hands each to the sink, if one is set, and then to the pane. The
 * WriteInfo variants put the time in front, Direct adds nothing, and all of them end in Append, so
 * both receivers get the same text in the same order.
 */
#include "core/info_log.h"

#include "core/format.h"
#include "core/texts.h"

namespace tqv {

InfoLog::InfoLog(Memo& pane, Clock& clock, Edition edition) : pane_(pane), clock_(clock) {
    pane_.maxLines = InfoPaneMaxLines;
    pane_.droppedText = msg::InfoLinesDropped(edition);
}

std::string InfoLog::TimeText() {
    // Every log line starts with the time: two digits each, written directly for the
    // values a clock gives, formatted for anything else.
    const std::tm t = clock_.Now();
    // Two digits hold 0 to 99 only: 100 would make the tens character '0' + 10, which is a colon.
    const auto inRange = [](int v) { return v >= 0 && v <= 99; };
    if (!inRange(t.tm_hour) || !inRange(t.tm_min) || !inRange(t.tm_sec))
        return Fmt("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    const auto two = [](char* at, int v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    std::string text = "00:00:00";
    two(&text[0], t.tm_hour);
    two(&text[3], t.tm_min);
    two(&text[6], t.tm_sec);
    return text;
}

void InfoLog::Append(std::string line) {
    // The sink goes first because the next statement moves the line's text away.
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
