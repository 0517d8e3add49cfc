#pragma once
// The information log: every line the program writes to the information pane goes
// through these writers, so that each tells when it was written and, for a
// programmer's events, which channel it concerns.

#include "core/controls.h"
#include "core/edition.h"
#include "core/seams.h"

#include <cstddef>
#include <string>

namespace tqv {

// The most lines the information pane holds. A programmer that never stops talking, or
// a production run of days, would otherwise grow it (and the log file written from it)
// without end; this is far more than a shift's worth of lines.
inline constexpr size_t InfoPaneMaxLines = 200000;

// Hears every line as it is appended to the pane, so a copy of the log can be kept on
// disk while the program runs.
class InfoLineSink {
public:
    virtual ~InfoLineSink() = default;
    virtual void LineWritten(const std::string& line) = 0;
};

class InfoLog {
public:
    // Bounds the pane to InfoPaneMaxLines, its marker line in the edition's language.
    InfoLog(Memo& pane, Clock& clock, Edition edition = Edition::English);

    void WriteInfo(const std::string& text);   // "> HH:mm:ss text"
    void WriteInfoC1(const std::string& text); // "> HH:mm:ss C1: text"
    void WriteInfoC2(const std::string& text); // "> HH:mm:ss C2: text"
    void WriteInfoC(int channel, const std::string& text) {
        channel == 1 ? WriteInfoC1(text) : WriteInfoC2(text);
    }
    void Direct(const std::string& text); // the text unchanged

    // The long time format: HH:mm:ss, 24-hour, local time.
    std::string TimeText();

    Memo& Pane() { return pane_; }

    // Every line written from now on also goes to sink (nothing: to the pane only).
    void SetSink(InfoLineSink* sink) { sink_ = sink; }

private:
    void Append(std::string line);

    Memo& pane_;
    Clock& clock_;
    InfoLineSink* sink_ = nullptr;
};

} // namespace tqv
