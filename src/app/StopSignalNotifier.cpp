/*
 * Turns SIGINT and SIGTERM into a Qt signal by way of a pipe.
 */
#include "app/StopSignalNotifier.h"

#include "resync/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace qv::app {

StopSignalNotifier::StopSignalNotifier(QObject* parent) : QObject(parent)
{
    // Non-blocking, so that the loop in drain() ends once the pipe is empty. If the pipe can't be
    // made, installStopSignals gets -1.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &StopSignalNotifier::drain);
    }
    resync::installStopSignals({SIGINT, SIGTERM}, pipe_[1]);
}

StopSignalNotifier::~StopSignalNotifier()
{
    resync::installStopSignals({SIGINT, SIGTERM});  // no more writes to the pipe
    for (const int end : pipe_)
        if (end >= 0) close(end);
}

void StopSignalNotifier::drain()
{
    char bytes[16];
    // Several bytes waiting together give one stopRequested().
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    emit stopRequested();
}

}  // namespace qv::app
