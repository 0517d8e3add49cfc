#pragma once
// The information log: every line the program writes to the information pane goes
// through these writers, so that each tells when it was written and, for a
// programmer's events, which channel it concerns.

#include "core/controls.h"
#include "core/seams.h"

#include <string>

namespace tqv {

class InfoLog {
public:
    InfoLog(Memo& pane, Clock& clock) : pane_(pane), clock_(clock) {}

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

private:
    Memo& pane_;
    Clock& clock_;
};

} // namespace tqv
