#pragma once
// A SerialPort with a simulated programmer behind it, for driving the link in-process.
//
// Delivery::OnPump (the default): what the programmer answers waits until the test calls
// Pump(), which hands it to the listener in chunks of at most 2048 bytes, as a real port
// does, and goes on until nothing is left (answers to what the listener wrote meanwhile
// included). Nothing reaches the listener from inside Write, so no handler re-enters.
//
// Delivery::AfterWrite: each Write delivers the answers before it returns. A Write made
// by the listener during that delivery only queues; the outer Write delivers its answer
// too, so the call stack stays flat however long the exchange runs.
//
// With a line rate set (SetLine), what the host writes waits on the "line" and reaches
// the programmer only bytesPerStep at a time, one step per Carry(); BytesToWrite and
// BytesHeldInHost tell what is still on its way, as a real port's queue does.
//
// When the programmer's hang-up fault fires, the port closes and the listener gets
// OnRequestHangup; opening it again fails, as with an unplugged device.

#include "core/seams.h"
#include "sim/sim_programmer.h"

#include <string>
#include <vector>

namespace tqv::sim {

class SimSerialPort : public SerialPort {
public:
    enum class Delivery { OnPump, AfterWrite };

    explicit SimSerialPort(SimProgrammer& programmer, Delivery delivery = Delivery::OnPump)
        : programmer_(programmer), delivery_(delivery) {}

    void SetListener(SerialListener* listener) override { listener_ = listener; }
    void Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool Write(const uint8_t* data, size_t length) override;
    uint64_t BytesToWrite() const override { return line_.size() - linePos_; }
    // What waits for the line waits in the host.
    uint64_t BytesHeldInHost() const override { return BytesToWrite(); }

    // Holds written bytes and lets bytesPerStep of them through at each Carry; 0 hands
    // them on at once (the default).
    void SetLine(size_t bytesPerStep) { lineStep_ = bytesPerStep; }
    // The line stops carrying, as a stuck adapter does; writes still queue on it.
    void StopLine() { lineStopped_ = true; }
    // The line carries again, from where it stopped.
    void ResumeLine() { lineStopped_ = false; }
    // One step of the line; returns the bytes it carried.
    size_t Carry();

    // Delivers pending answers; returns the number of bytes delivered. maxBytes bounds a
    // step when a test wants to look between chunks.
    size_t Pump(size_t maxBytes = SIZE_MAX);

    const std::string& Name() const { return name_; }
    uint64_t BytesWritten() const { return written_; }
    int Opens() const { return opens_; }

private:
    SimProgrammer& programmer_;
    Delivery delivery_;
    SerialListener* listener_ = nullptr;
    bool open_ = false;
    bool delivering_ = false;
    std::string name_;
    uint64_t written_ = 0;
    size_t lineStep_ = 0;
    bool lineStopped_ = false;
    std::vector<uint8_t> line_;
    size_t linePos_ = 0;
    int opens_ = 0;
};

} // namespace tqv::sim
