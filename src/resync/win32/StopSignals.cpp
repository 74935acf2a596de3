#include "resync/StopSignals.h"

#include <csignal>

#include <windows.h>

namespace qv::resync {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;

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

}  // namespace

void installStopSignals(std::initializer_list<int>, int)
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopSignal() noexcept
{
    return receivedSignal;
}

}  // namespace qv::resync
