#pragma once
// The serial port and the deferred calls of the core, on Qt.

#include "core/seams.h"

#include <QObject>
#include <QSerialPort>

#include <functional>

namespace tqv {

// One programmer port: 2,000,000 baud, 8 data bits, no parity, 2 stop bits, no flow
// control, DTR and RTS off. Received bytes go to the listener in order, at most 2048 at
// a time; writes are queued by QSerialPort and leave in order. A resource error (the
// device was unplugged), or a read error on a line that has hung up (a pseudo-terminal
// whose other end closed), is the hang-up; any other line error is the receive error.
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
    bool LineHungUp();

    QSerialPort port_;
    SerialListener* listener_ = nullptr;
    bool hangupPending_ = false;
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
