#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tqv {

namespace {

// A signal handler can reach nothing but what is reachable without an object: the write
// end of the pipe is the one process-wide value here, and only one StopSignals uses it.
std::atomic<int> pipeWriteFd{-1};

extern "C" void OnStopSignal(int signo) {
    const int saved = errno; // the interrupted code may be about to read it
    const int fd = pipeWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        // A full pipe already holds a request to stop; nothing is lost by dropping this one.
        const ssize_t written = ::write(fd, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::initializer_list<int> stops, QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    int expected = -1;
    if (!pipeWriteFd.compare_exchange_strong(expected, writeFd_)) return; // another one is in charge
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    for (int signo : stops) {
        struct sigaction before {};
        if (::sigaction(signo, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART; // the program's own system calls go on as if nothing came
        if (::sigaction(signo, &action, nullptr) != 0) continue;
        caught_.push_back(signo);
        before_.push_back(before);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < caught_.size(); ++i)
        ::sigaction(caught_[i], &before_[i], nullptr);
    int mine = writeFd_;
    pipeWriteFd.compare_exchange_strong(mine, -1);
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
}

void StopSignals::Drain() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal) onSignal(bytes[i]);
    }
}

} // namespace tqv
