#pragma once
// Tells when programmer ports may have come or gone, from the system's own notification
// of device nodes (inotify on /dev, where the kernel creates and removes the USB serial
// nodes, and on the directories of the paths TOLVANQV_PORTS lists). Nothing runs while
// nothing changes: no timer polls the port list.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tqv {

class QtPortWatcher : public QObject {
    Q_OBJECT
public:
    explicit QtPortWatcher(QObject* parent = nullptr);
    ~QtPortWatcher() override;

    // Called once things have settled after a change (a burst of events is one call).
    std::function<void()> onChange;

    // Watches the directories that hold the candidate ports: /dev, and those of the
    // paths in TOLVANQV_PORTS when it is set. False when the system refuses every watch.
    bool Start();
    // The directories being watched, for the log and the tests.
    const std::vector<std::string>& Watched() const { return watched_; }

private:
    void Drain();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
    std::vector<std::string> watched_;
};

} // namespace tqv
