#pragma once

#include <initializer_list>

namespace qv::resync {

/// Takes the given signals (SIGINT, SIGTERM ...) as a request to stop: a run
/// then stops after the entry in progress. Installed before the first
/// attachment, so the client library, which multiplexes these signals, calls
/// the program's handler instead of only its own. When wakeFd is not -1, the
/// signal's number is also written to it as one byte, so that an event loop
/// can wake up (the self-pipe pattern). On Windows, where a console program
/// gets no such signals, Ctrl+C, Ctrl+Break and closing the console each ask
/// to stop as SIGINT does.
void installStopSignals(std::initializer_list<int> signalNumbers, int wakeFd = -1);

/// The signal that asked the program to stop, or 0 while none has.
int stopSignal() noexcept;

}  // namespace qv::resync
