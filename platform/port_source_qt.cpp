/*
 * Finds the ports a programmer may be on and tells whether each can be used. Candidates are the
 * paths in TOLVANQV_PORTS or else the USB ports Qt reports. TestOpen opens a port through Qt, then
 * looks it up in a snapshot of other processes' open files that is kept between calls. Diagnose
 * asks the system first and turns to Qt only when that gives neither a fault nor a detail.
 */
#include "platform/port_source_qt.h"

#include "core/port_list.h"
#include "platform/port_check.h"
#include "platform/serial_port_qt.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace tqv {

std::vector<std::string> QtPortSource::ListCandidates() {
    std::vector<std::string> out;
    // Set but empty still counts as set: the USB ports are then not looked at.
    if (const char* listed = std::getenv("TOLVANQV_PORTS")) return ParsePortList(listed);
    std::vector<std::pair<QString, QString>> usb; // port name, device path
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.hasVendorIdentifier()) usb.emplace_back(info.portName(), info.systemLocation());
    // Text order, not numeric: ttyUSB10 comes before ttyUSB2.
    std::sort(usb.begin(), usb.end());
    for (const auto& [name, path] : usb)
        out.push_back(path.toStdString());
    return out;
}

bool QtPortSource::TestOpen(const std::string& name) {
    QSerialPort port;
    port.setPortName(QString::fromStdString(name));
    if (!port.open(QIODevice::ReadWrite)) return false;
    const auto now = std::chrono::steady_clock::now();
    // A snapshot exactly 500 ms old is still used; one of 501 ms is taken again.
    if (!openDevices_ || now - openDevicesTaken_ > OpenDevicesFresh) {
        openDevices_ = ListOpenDevices();
        openDevicesTaken_ = now;
    }
    if (FindPortHolder(name, *openDevices_)) {
        DropModemLines(port);
        port.close();
        return false;
    }
    // Linux raised DTR and RTS with the open; left up until the close, every search
    // would pulse them on each programmer.
    DropModemLines(port);
    port.close();
    return true;
}

bool QtPortSource::Present(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string QtPortSource::StableKey(const std::string& name) {
    const QSerialPortInfo info(QString::fromStdString(name));
    const QString serial = info.serialNumber();
    if (serial.isEmpty() || !info.hasVendorIdentifier()) return name;
    // Vendor 0x12, product 0xab and serial A1 give usb:0012:00ab:A1. The serial goes in last,
    // because a later arg would replace a %1 inside it.
    return QString("usb:%1:%2:%3")
        .arg(info.vendorIdentifier(), 4, 16, QChar('0'))
        .arg(info.productIdentifier(), 4, 16, QChar('0'))
        .arg(serial)
        .toStdString();
}

PortTrouble QtPortSource::Diagnose(const std::string& name) {
    PortTrouble t = DiagnosePort(name);
    if (t.fault == PortFault::Unknown && t.detail.empty()) {
        // The system lets us in, yet Qt's open failed: its own words say why.
        QSerialPort port;
        port.setPortName(QString::fromStdString(name));
        if (port.open(QIODevice::ReadWrite)) {
            DropModemLines(port);
            port.close();
            t.detail = "it opens now; search again";
        } else {
            t.detail = port.errorString().toStdString();
        }
    }
    return t;
}

} // namespace tqv
