/*
 * Links a host's serial port directly to a SimProgrammer. Written bytes reach the programmer at
 * once, or wait in line_ for Carry when lineStep_ is set; Pump takes its output to the listener.
 */
#include "sim/sim_port.h"

#include "core/errors.h"

#include <algorithm>

namespace tqv::sim {

void SimSerialPort::Open(const std::string& name) {
    if (programmer_.HungUp()) throw SerialError("Cannot open " + name + ": the device is gone");
    name_ = name;
    open_ = true;
    ++opens_;
}

void SimSerialPort::Close() {
    if (!open_) return;
    open_ = false;
    line_.clear(); // what was still on the line never arrives
    linePos_ = 0;
    programmer_.LinkReset();
}

bool SimSerialPort::Write(const uint8_t* data, size_t length) {
    if (!open_ || length == 0 || data == nullptr) return false;
    written_ += length;
    if (lineStep_ > 0) {
        line_.insert(line_.end(), data, data + length);
        return true;
    }
    programmer_.Feed(data, length);
    // A listener may write from inside its callback; the Pump already running then collects the
    // answer.
    if (delivery_ == Delivery::AfterWrite && !delivering_) Pump();
    return true;
}

size_t SimSerialPort::Carry() {
    // With a step of 4, ten waiting bytes go over as 4, 4 and 2.
    const size_t n = std::min(lineStep_, line_.size() - linePos_);
    if (!open_ || n == 0 || lineStopped_) return 0;
    programmer_.Feed(line_.data() + linePos_, n);
    linePos_ += n;
    if (linePos_ == line_.size()) {
        line_.clear();
        linePos_ = 0;
    }
    return n;
}

size_t SimSerialPort::Pump(size_t maxBytes) {
    if (delivering_) return 0;
    delivering_ = true;
    size_t delivered = 0;
    uint8_t chunk[2048];
    // open_ is tested each round because the listener may close the port.
    while (open_ && delivered < maxBytes) {
        const size_t n = programmer_.ReadOutput(chunk, std::min(sizeof chunk, maxBytes - delivered));
        // Asked after the read, so the last bytes arrive before the hangup notice.
        if (programmer_.HungUp()) {
            if (n > 0 && listener_) listener_->OnReceiveData(chunk, n);
            delivered += n;
            open_ = false;
            if (listener_) listener_->OnRequestHangup();
            break;
        }
        if (n == 0) break;
        delivered += n;
        if (listener_) listener_->OnReceiveData(chunk, n);
    }
    delivering_ = false;
    return delivered;
}

} // namespace tqv::sim
