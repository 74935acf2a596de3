#pragma once

#include <QObject>

class QSocketNotifier;

namespace qv::app {

/// Owns SIGINT and SIGTERM for the window: a signal handler may do almost
/// nothing, so it writes a byte to a pipe whose reading end the event loop
/// watches, and stopRequested() is emitted there, on the window's thread.
/// Create it before the first attachment.
class StopSignalNotifier : public QObject {
    Q_OBJECT
public:
    explicit StopSignalNotifier(QObject* parent = nullptr);
    ~StopSignalNotifier() override;

signals:
    void stopRequested();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qv::app
