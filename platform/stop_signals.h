#pragma once
// The signals that ask a program to end (SIGTERM from a shutdown or a kill, SIGINT from
// Ctrl-C, SIGHUP from a logout or a closed terminal) turned into events of the Qt event
// loop, so the program ends the way its own Exit ends it instead of dying on the spot.

#include <QObject>

#include <csignal>

#include <functional>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace tqv {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Catches each of the signals, except one the program was started with ignored
    // (nohup): that one stays ignored, as whoever started the program asked.
    explicit StopSignals(std::initializer_list<int> stops, QObject* parent = nullptr);
    // The signals get their former handling back.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs in the event loop for every signal caught, with its number.
    std::function<void(int signo)> onSignal;

    // The signals now caught.
    const std::vector<int>& Caught() const { return caught_; }

private:
    void Drain();

    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<int> caught_;
    std::vector<struct sigaction> before_; // what each caught signal did before
};

} // namespace tqv
