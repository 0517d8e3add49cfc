/*
 * Records the successful opens of a fake serial port.
 */
#include "support/fakes.h"

#include "core/errors.h"

namespace tqv::test {

void RecordingPort::Open(const std::string& n) {
    // Thrown before any change, so a failed open records nothing.
    if (!failOpenWith.empty()) throw SerialError(failOpenWith);
    name = n;
    opened.push_back(n);
    open = true;
}

} // namespace tqv::test
