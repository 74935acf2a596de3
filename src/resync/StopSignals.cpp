#include "resync/StopSignals.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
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
#else
// Windows has no signals to stop a console program by: Ctrl+C, Ctrl+Break
// and closing the console come as console events, each taken as SIGINT is
// on Linux.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (receivedSignal == 0) receivedSignal = SIGINT;
    // Windows ends the program as soon as the handler of a close returns; it
    // waits here instead, so that the run ends the entry in progress and
    // exits on its own, within the seconds Windows gives it.
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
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
    (void)signalNumbers;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

int stopSignal() noexcept
{
    return receivedSignal;
}

}  // namespace qv::resync
