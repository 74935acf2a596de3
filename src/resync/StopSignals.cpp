#include "resync/StopSignals.h"

#include <csignal>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qv::resync {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;
volatile std::sig_atomic_t wakeDescriptor = -1;

#ifndef _WIN32
extern "C" void onStopSignal(int signal)
{
    if (receivedSignal == 0) receivedSignal = signal;
    if (wakeDescriptor >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = write(wakeDescriptor, &byte, 1);
    }
}
#endif

}  // namespace

void installStopSignals(std::initializer_list<int> signalNumbers, int wakeFd)
{
    wakeDescriptor = wakeFd;
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signalNumbers) sigaction(signal, &action, nullptr);
#else
    for (const int signal : signalNumbers) std::signal(signal, [](int received) { receivedSignal = received; });
#endif
}

int stopSignal() noexcept
{
    return receivedSignal;
}

}  // namespace qv::resync
