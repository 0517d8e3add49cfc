#pragma once
// The serial port and the deferred calls of the core, on Qt.

#include "core/line_clock.h"
#include "core/seams.h"

#include <QObject>
#include <QSerialPort>

#include <functional>
#include <string>

namespace tqv {

// Lowers DTR and RTS, which Linux raises whenever a serial port is opened. Called at
// once after every open, so a programmer sees no more than a blip. A pseudo-terminal
// has no modem lines and refuses, which is no fault.
void DropModemLines(QSerialPort& port);

// One programmer port: 2,000,000 baud, 8 data bits, no parity, 2 stop bits, no flow
// control, DTR and RTS off. Received bytes go to the listener in order, at most 2048 at
// a time; writes are queued by QSerialPort and leave in order.
// A resource error, or a failed read or write once the device is gone (the line hung
// up, as when an adapter is unplugged or a pseudo-terminal's other end closes, or its
// device node went away), is the hang-up, told once. Qt 6 has no error codes for parity,
// framing or break conditions, so nothing here is the receive error: a read or write
// that fails on a line still there is left to the running operation's time-out.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void SetListener(SerialListener* listener) override {
        relay_.listener = listener;
        relay_.after = &afterEvent;
        listener_ = listener ? &relay_ : nullptr;
    }
    void Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, size_t length) override;
    // QSerialPort's queue, the tty's output queue (TIOCOUTQ) and what the line's rate
    // says cannot have crossed yet.
    uint64_t BytesToWrite() const override;
    // QSerialPort's queue and the tty's output queue (TIOCOUTQ); a pseudo-terminal
    // reports none of its own.
    uint64_t BytesHeldInHost() const override;
    bool Drain(int timeoutMs) override;

    static constexpr qint64 ChunkSize = 2048;

    // Runs after each call into the listener (data, receive error, hang-up): the windows
    // learn that their models may have moved.
    std::function<void()> afterEvent;

private:
    // Hands every event on to the listener, then runs afterEvent.
    struct Relay : SerialListener {
        SerialListener* listener = nullptr;
        const std::function<void()>* after = nullptr;
        void OnReceiveData(const uint8_t* data, size_t length) override {
            listener->OnReceiveData(data, length);
            if (*after) (*after)();
        }
        void OnReceiveError() override {
            listener->OnReceiveError();
            if (*after) (*after)();
        }
        void OnRequestHangup() override {
            listener->OnRequestHangup();
            if (*after) (*after)();
        }
    };

    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);
    void RequestHangup();
    bool DeviceGone() const;

    QSerialPort port_{this}; // a child, so tests can reach the line it holds
    std::string node_;       // the device path opened, to notice it disappear
    SerialListener* listener_ = nullptr;
    bool hangupPending_ = false;
    LineClock line_;
    unsigned session_ = 0; // counts Opens and Closes: a hang-up told late for an earlier line is dropped
    Relay relay_;
};

// Deferred calls on the GUI thread's event loop.
class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr) : QObject(parent) {}
    void After(int milliseconds, std::function<void()> call) override;

    // Runs after each deferred call: the windows learn that their models may have moved.
    std::function<void()> afterCall;
};

} // namespace tqv
