#include "platform/serial_port_qt.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

namespace tqv {

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    port_.setReadBufferSize(0);
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::OnReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::OnError);
    // The line's time starts when the bytes reach the driver, not when they join Qt's
    // queue: the event loop may hand them over a few milliseconds later, and a clock
    // started early would say they had crossed before they did.
    connect(&port_, &QSerialPort::bytesWritten, this,
            [this](qint64 n) { line_.Wrote(static_cast<uint64_t>(std::max<qint64>(0, n)), SteadyNs()); });
}

QtSerialPort::~QtSerialPort() {
    Close();
}

void DropModemLines(QSerialPort& port) {
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
}

void QtSerialPort::Open(const std::string& name) {
    Close();
    port_.setPortName(QString::fromStdString(name));
    // Qt takes a bare name to be one in /dev.
    node_ = name.starts_with('/') || name.starts_with('.') ? name : "/dev/" + name;
    // Set while closed, the settings go out with the open itself, so nothing stands
    // between the open and the lowering of the modem lines; a line that refuses them
    // fails the open.
    port_.setBaudRate(2000000);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::TwoStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    hangupPending_ = false;
    if (!port_.open(QIODevice::ReadWrite)) {
        const std::string reason = port_.errorString().toStdString();
        port_.clearError();
        throw SerialError(Fmt(msg::SerialOpenError.en, name.c_str(), reason.c_str()));
    }
    DropModemLines(port_);
    port_.clearError();
    port_.clear(); // what was waiting from before belongs to nobody
}

void QtSerialPort::Close() {
    ++session_;
    line_.Reset();
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialPort::IsOpen() const {
    return port_.isOpen();
}

bool QtSerialPort::Write(const uint8_t* data, size_t length) {
    if (!port_.isOpen() || length == 0) return false;
    const qint64 n = port_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length));
    return n == static_cast<qint64>(length);
}

uint64_t QtSerialPort::BytesHeldInHost() const {
    if (!port_.isOpen()) return 0;
    uint64_t queued = static_cast<uint64_t>(std::max<qint64>(0, port_.bytesToWrite()));
    int inDriver = 0;
    if (::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &inDriver) == 0 && inDriver > 0)
        queued += static_cast<uint64_t>(inDriver);
    return queued;
}

uint64_t QtSerialPort::BytesToWrite() const {
    if (!port_.isOpen()) return 0;
    return std::max(BytesHeldInHost(), line_.Left(SteadyNs()));
}

bool QtSerialPort::Drain(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (port_.isOpen() && BytesToWrite() > 0) {
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) return false;
        if (port_.bytesToWrite() > 0) {
            // Moves Qt's queue into the driver without the event loop.
            port_.waitForBytesWritten(static_cast<int>(std::min<qint64>(left, 50)));
        } else {
            // What remains is in the driver or on the line: it leaves at the line's
            // rate, so a short sleep is all a wait can do.
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 2)));
        }
    }
    return BytesToWrite() == 0;
}

void QtSerialPort::OnReadyRead() {
    char chunk[ChunkSize];
    while (port_.isOpen() && port_.bytesAvailable() > 0) {
        const qint64 n = port_.read(chunk, ChunkSize);
        if (n <= 0) break;
        if (listener_)
            listener_->OnReceiveData(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(n));
    }
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:              // only the blocking waits, which are not used
    case QSerialPort::UnsupportedOperationError: // modem lines of a pseudo-terminal
    case QSerialPort::DeviceNotFoundError:       // the open errors are thrown by Open
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
        return;
    case QSerialPort::ResourceError:
        RequestHangup();
        return;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        // A pseudo-terminal whose other end closed reads as an endless read error, not
        // a resource error. On a line that is still there a failed transfer is no line
        // error: as the receive error it would clear Busy and leave the operation with
        // nothing to end it, so the operation's time-out ends it instead.
        if (DeviceGone())
            RequestHangup();
        else
            port_.clearError();
        return;
    }
}

void QtSerialPort::RequestHangup() {
    // Told once, after the current event: the handler closes the port, which must
    // not happen inside QSerialPort's own notification.
    if (hangupPending_) return;
    hangupPending_ = true;
    QTimer::singleShot(0, this, [this, session = session_] {
        if (session != session_) return; // closed or opened anew in the meantime
        if (listener_) listener_->OnRequestHangup();
        if (port_.isOpen()) port_.close();
        port_.clearError();
    });
}

bool QtSerialPort::DeviceGone() const {
    if (!port_.isOpen()) return false;
    pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
    struct stat node {};
    return ::stat(node_.c_str(), &node) != 0 && errno == ENOENT;
}

void QtScheduler::After(int milliseconds, std::function<void()> call) {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, [this, call = std::move(call)] {
        call();
        if (afterCall) afterCall();
    });
}

} // namespace tqv
