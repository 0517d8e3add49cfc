// The Qt serial adapter on a pseudo-terminal: what reaches the line when a port is
// opened (for the search's test-open and for real), and which failures end in the
// hang-up. A pseudo-terminal has no modem lines, so the program's calls on the line are
// traced instead: this program defines ioctl, tcsetattr and tcflush itself, ahead of
// the C library, records those made on the watched device and passes them on.

#include "platform/port_source_qt.h"
#include "platform/serial_port_qt.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace tqv;

namespace {

struct LineCall {
    enum Kind { Ioctl, SetAttributes, Flush } kind;
    unsigned long request = 0; // of an ioctl
    int bits = 0;              // the modem lines a TIOCMBIS or TIOCMBIC names
    bool operator==(const LineCall&) const = default;
};

const LineCall DtrDown{LineCall::Ioctl, TIOCMBIC, TIOCM_DTR};
const LineCall RtsDown{LineCall::Ioctl, TIOCMBIC, TIOCM_RTS};

// Records what the process does to one device while it lives.
class LineTrace {
public:
    explicit LineTrace(std::string device) : device_(std::move(device)) { active = this; }
    ~LineTrace() { active = nullptr; }
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    const std::vector<LineCall>& Calls() const { return calls_; }

    static void Note(int fd, LineCall call) {
        if (active && active->Watches(fd)) active->calls_.push_back(call);
    }

private:
    bool Watches(int fd) const {
        char link[64], target[256];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        return n > 0 && std::string(target, static_cast<size_t>(n)) == device_;
    }

    static inline LineTrace* active = nullptr;
    std::string device_;
    std::vector<LineCall> calls_;
};

template <class Function> Function Next(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    Function f;
    std::memcpy(&f, &found, sizeof f);
    return f;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    // As in the C library's own wrapper: a request without an argument ignores what is
    // read here.
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    static const auto next = Next<int (*)(int, unsigned long, void*)>("ioctl");
    const bool modem = request == TIOCMBIS || request == TIOCMBIC;
    LineTrace::Note(fd, {LineCall::Ioctl, request, modem && arg ? *static_cast<int*>(arg) : 0});
    return next(fd, request, arg);
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) noexcept {
    static const auto next = Next<int (*)(int, int, const termios*)>("tcsetattr");
    LineTrace::Note(fd, {LineCall::SetAttributes});
    return next(fd, when, settings);
}

extern "C" int tcflush(int fd, int queue) noexcept {
    static const auto next = Next<int (*)(int, int)>("tcflush");
    LineTrace::Note(fd, {LineCall::Flush});
    return next(fd, queue);
}

namespace {

// A pseudo-terminal pair: the program opens the device, the test holds the other end.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) device_ = ::ptsname(master_);
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Device() const { return device_; }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The other end reports a hang-up while no one holds the device open.
    bool DeviceHeld() const {
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
    }
    std::string Received() const {
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }

private:
    int master_ = -1;
    std::string device_;
};

struct CountingListener : SerialListener {
    void OnReceiveData(const uint8_t*, size_t) override {}
    void OnReceiveError() override { ++receiveErrors; }
    // Closes the port as the channel's hang-up handler does.
    void OnRequestHangup() override {
        ++hangups;
        if (port) port->Close();
    }
    SerialPort* port = nullptr;
    int receiveErrors = 0;
    int hangups = 0;
};

// What a bare QSerialPort does to the line while opening it: the reference for what an
// open cannot avoid.
std::vector<LineCall> BareOpening(const std::string& device) {
    QSerialPort bare;
    bare.setPortName(QString::fromStdString(device));
    LineTrace trace(device);
    if (!bare.open(QIODevice::ReadWrite)) return {};
    return trace.Calls();
}

// What changed the line after the opening (queries such as Qt's look at the modem lines
// left out), or a mark that the trace does not start with the opening.
std::vector<LineCall> ChangesAfterOpening(const std::vector<LineCall>& calls,
                                          const std::vector<LineCall>& opening) {
    if (calls.size() < opening.size() || !std::equal(opening.begin(), opening.end(), calls.begin()))
        return {{LineCall::Ioctl, ~0UL, -1}};
    std::vector<LineCall> out;
    for (auto c = calls.begin() + static_cast<std::ptrdiff_t>(opening.size()); c != calls.end(); ++c) {
        const bool query = c->kind == LineCall::Ioctl &&
                           (c->request == TIOCMGET || c->request == TCGETS || c->request == TIOCGSERIAL ||
                            c->request == TIOCINQ || c->request == TIOCOUTQ);
        if (!query) out.push_back(*c);
    }
    return out;
}

bool StartsWithModemLinesDown(const std::vector<LineCall>& calls) {
    if (calls.size() < 2) return false;
    return (calls[0] == DtrDown && calls[1] == RtsDown) || (calls[0] == RtsDown && calls[1] == DtrDown);
}

QSerialPort* LineOf(QtSerialPort& port) {
    return port.findChild<QSerialPort*>();
}

} // namespace

class TestSerialPortPty : public QObject {
    Q_OBJECT
private slots:
    void testOpenLowersTheModemLinesAtOnceAndCloses();
    void portsTestedTogetherShareOneLookAtTheOpenFiles();
    void openSetsTheLineUpThenLowersTheModemLinesAtOnce();
    void failedTransferEndsOnlyInAHangup_data();
    void failedTransferEndsOnlyInAHangup();
    void peerClosingIsOneHangup();
    void hangupOfAnEarlierLineIsDropped();
    void heldInHostIsWhatTheHostStillHasNotWhatTheLineHasYetToCarry();
    void lineTimeStartsWhenTheDriverTakesTheBytes();
};

void TestSerialPortPty::testOpenLowersTheModemLinesAtOnceAndCloses() {
    Pty pty;
    QVERIFY(!pty.Device().empty());
    const std::vector<LineCall> opening = BareOpening(pty.Device());
    QVERIFY(!opening.empty());

    QtPortSource ports;
    std::vector<LineCall> calls;
    {
        LineTrace trace(pty.Device());
        QVERIFY(ports.TestOpen(pty.Device()));
        calls = trace.Calls();
    }
    QVERIFY(StartsWithModemLinesDown(ChangesAfterOpening(calls, opening)));
    QVERIFY(!pty.DeviceHeld());
    QVERIFY(ports.TestOpen(pty.Device())); // nothing left locked either
}

// A process that holds a port without a lock file, as a terminal program might: one pass
// over the open files finds it by its pid, leaves the free port out, and the ports
// tested together by one source are judged by that pass.
void TestSerialPortPty::portsTestedTogetherShareOneLookAtTheOpenFiles() {
    Pty held, free;
    QVERIFY(!held.Device().empty() && !free.Device().empty());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(held.Device().c_str(), O_RDWR | O_NOCTTY);
        const char byte = fd >= 0 ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    QVERIFY(child > 0);
    ::close(ready[1]);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(byte, 'y');

    const OpenDevices open = ListOpenDevices();
    const auto holder = FindPortHolder(held.Device(), open);
    const auto none = FindPortHolder(free.Device(), open);
    QtPortSource ports;
    const bool heldOpens = ports.TestOpen(held.Device());
    const bool freeOpens = ports.TestOpen(free.Device());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    QVERIFY(holder.has_value());
    QCOMPARE(holder->pid, int(child));
    QVERIFY(!none.has_value());
    QVERIFY(!heldOpens);
    QVERIFY(freeOpens);
    QVERIFY(!ListOpenDevices().count(held.Device())); // the holder is gone
}

void TestSerialPortPty::openSetsTheLineUpThenLowersTheModemLinesAtOnce() {
    Pty pty;
    const std::vector<LineCall> opening = BareOpening(pty.Device());
    QVERIFY(!opening.empty());

    QtSerialPort port;
    std::vector<LineCall> calls;
    {
        LineTrace trace(pty.Device());
        port.Open(pty.Device());
        calls = trace.Calls();
    }
    QVERIFY(StartsWithModemLinesDown(ChangesAfterOpening(calls, opening)));
    // The settings went out with the open, not after the lines were dropped.
    for (const LineCall& c : ChangesAfterOpening(calls, opening))
        QVERIFY(c.kind != LineCall::SetAttributes);

    termios t{};
    QCOMPARE(::tcgetattr(static_cast<int>(LineOf(port)->handle()), &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B2000000));
    QCOMPARE(::cfgetispeed(&t), speed_t(B2000000));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(t.c_cflag & CSTOPB);
    QVERIFY(!(t.c_cflag & (PARENB | CRTSCTS)));
    QVERIFY(!(t.c_iflag & (IXON | IXOFF)));
    QVERIFY(port.IsOpen());
}

void TestSerialPortPty::failedTransferEndsOnlyInAHangup_data() {
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("nodeRemoved");
    QTest::addColumn<int>("hangups");
    QTest::newRow("write error, line up") << QSerialPort::WriteError << false << 0;
    QTest::newRow("unknown error, line up") << QSerialPort::UnknownError << false << 0;
    QTest::newRow("read error, line up") << QSerialPort::ReadError << false << 0;
    QTest::newRow("resource error") << QSerialPort::ResourceError << false << 1;
    QTest::newRow("write error, device node gone") << QSerialPort::WriteError << true << 1;
    QTest::newRow("unknown error, device node gone") << QSerialPort::UnknownError << true << 1;
}

// Qt's errors are raised on a live line by hand; the device node is a link of our own,
// so it can go while the line stays up.
void TestSerialPortPty::failedTransferEndsOnlyInAHangup() {
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, nodeRemoved);
    QFETCH(int, hangups);
    Pty pty;
    QTemporaryDir dir;
    const std::string node = dir.filePath(QStringLiteral("ttyTQV")).toStdString();
    QCOMPARE(::symlink(pty.Device().c_str(), node.c_str()), 0);

    QtSerialPort port;
    CountingListener listener;
    listener.port = &port;
    port.SetListener(&listener);
    port.Open(node);
    if (nodeRemoved) QCOMPARE(::unlink(node.c_str()), 0);
    emit LineOf(port)->errorOccurred(error);
    emit LineOf(port)->errorOccurred(error);
    QTest::qWait(50);

    QCOMPARE(listener.receiveErrors, 0);
    QCOMPARE(listener.hangups, hangups);
    QCOMPARE(port.IsOpen(), hangups == 0);
    if (hangups == 0) { // still usable as it was
        const uint8_t bytes[] = {0xC0, 0x01, 0xC0};
        QVERIFY(port.Write(bytes, sizeof bytes));
        std::string received;
        QTRY_COMPARE((received += pty.Received()), std::string("\xC0\x01\xC0"));
    }
}

void TestSerialPortPty::peerClosingIsOneHangup() {
    Pty pty;
    QtSerialPort port;
    CountingListener listener;
    listener.port = &port;
    port.SetListener(&listener);
    port.Open(pty.Device());

    pty.CloseMaster();
    const uint8_t bytes[64] = {};
    port.Write(bytes, sizeof bytes); // fails on the hung-up line as well
    QTRY_COMPARE(listener.hangups, 1);
    QTest::qWait(100);
    QCOMPARE(listener.hangups, 1);
    QCOMPARE(listener.receiveErrors, 0);
    QVERIFY(!port.IsOpen());
}

void TestSerialPortPty::hangupOfAnEarlierLineIsDropped() {
    Pty first, second;
    QtSerialPort port;
    CountingListener listener;
    port.SetListener(&listener);
    port.Open(first.Device());
    emit LineOf(port)->errorOccurred(QSerialPort::ResourceError);
    port.Open(second.Device()); // before the hang-up could be told
    QTest::qWait(50);
    QCOMPARE(listener.hangups, 0);
    QVERIFY(port.IsOpen());
    QVERIFY(second.DeviceHeld());
}

void TestSerialPortPty::heldInHostIsWhatTheHostStillHasNotWhatTheLineHasYetToCarry() {
    Pty pty;
    QtSerialPort port;
    CountingListener listener;
    port.SetListener(&listener);
    port.Open(pty.Device());
    // More than the pseudo-terminal takes while no one reads its other end.
    const std::vector<uint8_t> bytes(1 << 20, 0x5A);
    QVERIFY(port.Write(bytes.data(), bytes.size()));
    QTest::qWait(50);
    const uint64_t held = port.BytesHeldInHost();
    QVERIFY(held > 0);
    QVERIFY(held <= bytes.size());
    QCOMPARE(held, static_cast<uint64_t>(LineOf(port)->bytesToWrite()));
    QVERIFY(port.BytesToWrite() >= held);

    // The other end takes everything at once, far faster than the line's rate.
    size_t received = 0;
    QTRY_VERIFY_WITH_TIMEOUT((received += pty.Received().size()) == bytes.size(), 5000);
    QCOMPARE(port.BytesHeldInHost(), uint64_t{0});
    // Only the line's rate still counts the bytes unsent: 1 MiB takes it over 5 s.
    QVERIFY(port.BytesToWrite() > 0);
}

// Bytes that wait in Qt's queue because the far end reads nothing have not begun to
// cross: counted from the write, a second's wait would have spent a second of the line
// (182 KB) on bytes that never left.
void TestSerialPortPty::lineTimeStartsWhenTheDriverTakesTheBytes() {
    Pty pty;
    QtSerialPort port;
    CountingListener listener;
    port.SetListener(&listener);
    port.Open(pty.Device());
    const std::vector<uint8_t> bytes(1 << 20, 0x5A);
    QVERIFY(port.Write(bytes.data(), bytes.size()));
    QTest::qWait(1000); // the pseudo-terminal holds a few KB; the rest stays in Qt's queue
    // Then the far end takes everything as fast as the host hands it on.
    size_t received = 0;
    QElapsedTimer t;
    t.start();
    while (received < bytes.size() && t.elapsed() < 5000) {
        received += pty.Received().size();
        QCoreApplication::processEvents();
    }
    QCOMPARE(received, bytes.size());
    QCOMPARE(port.BytesHeldInHost(), uint64_t{0});
    const uint64_t left = port.BytesToWrite();
    QVERIFY2(left > 950000, qPrintable(QString("the line's clock counts %1 bytes still to cross").arg(left)));
    QVERIFY(left <= bytes.size());
}

QTEST_GUILESS_MAIN(TestSerialPortPty)
#include "tst_serial_port_pty.moc"
