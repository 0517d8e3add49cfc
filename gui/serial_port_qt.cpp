#include "gui/serial_port_qt.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"

#include <QTimer>

#include <poll.h>

namespace tqv {

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    port_.setReadBufferSize(0);
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::OnReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::OnError);
}

QtSerialPort::~QtSerialPort() {
    Close();
}

void QtSerialPort::Open(const std::string& name) {
    Close();
    port_.setPortName(QString::fromStdString(name));
    hangupPending_ = false;
    if (!port_.open(QIODevice::ReadWrite)) {
        const std::string reason = port_.errorString().toStdString();
        port_.clearError();
        throw SerialError(Fmt(msg::SerialOpenError.en, name.c_str(), reason.c_str()));
    }
    const bool applied = port_.setBaudRate(2000000) && port_.setDataBits(QSerialPort::Data8) &&
                         port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::TwoStop) &&
                         port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        const std::string reason = port_.errorString().toStdString();
        port_.close();
        port_.clearError();
        throw SerialError(Fmt(msg::SerialOpenError.en, name.c_str(), reason.c_str()));
    }
    // Pseudo-terminals have no modem lines; a refusal to drop them is no reason to fail.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    port_.clear(); // what was waiting from before belongs to nobody
}

void QtSerialPort::Close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialPort::IsOpen() const {
    return port_.isOpen();
}

bool QtSerialPort::Write(const uint8_t* data, size_t length) {
    if (!port_.isOpen() || length == 0) return false;
    return port_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) ==
           static_cast<qint64>(length);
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
    case QSerialPort::ReadError:
        // A pseudo-terminal whose other end closed reads as an endless read error rather
        // than a resource error; the line itself says which it is.
        if (!LineHungUp()) {
            port_.clearError();
            if (listener_) listener_->OnReceiveError();
            return;
        }
        [[fallthrough]];
    case QSerialPort::ResourceError:
        // Told once, after the current event: the handler closes the port, which must
        // not happen inside QSerialPort's own notification.
        if (hangupPending_) return;
        hangupPending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (listener_) listener_->OnRequestHangup();
            if (port_.isOpen()) port_.close();
            port_.clearError();
        });
        return;
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        port_.clearError();
        if (listener_) listener_->OnReceiveError();
        return;
    }
}

bool QtSerialPort::LineHungUp() {
    if (!port_.isOpen()) return false;
    pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void QtScheduler::After(int milliseconds, std::function<void()> call) {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, [this, call = std::move(call)] {
        call();
        if (afterCall) afterCall();
    });
}

} // namespace tqv
