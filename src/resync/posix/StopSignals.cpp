/*
 * Keeps the first stop signal in a flag that stopSignal() reports, and writes one byte to a
 * descriptor to wake whoever waits on it.
 */
#include "resync/StopSignals.h"

#include <csignal>

#include <unistd.h>

namespace qv::resync {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;
volatile std::sig_atomic_t wakeDescriptor = -1;

extern "C" void onStopSignal(int signal)
{
    if (receivedSignal == 0) receivedSignal = signal;
    if (wakeDescriptor >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = write(wakeDescriptor, &byte, 1);
    }
}

}  // namespace

void installStopSignals(std::initializer_list<int> signalNumbers, int wakeFd)
{
    // Set before the handlers are installed, so that a signal arriving at once already finds its
    // descriptor.
    wakeDescriptor = wakeFd;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signalNumbers) sigaction(signal, &action, nullptr);
}

int stopSignal() noexcept
{
    return receivedSignal;
}

}  // namespace qv::resync
