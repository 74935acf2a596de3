/*
 * Stores a line and a status before arming SIGALRM, whose handler writes the line straight to the
 * descriptor and ends the process without flushing buffered output.
 */
#include "cli/PluginDeadline.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace qv::cli {
namespace {

// What the alarm's handler writes, made before: a handler may not allocate.
char deadlineLine[512];
std::size_t deadlineLineLength = 0;
volatile std::sig_atomic_t deadlineStatus = 0;

void sayAndEnd(int)
{
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, deadlineLine, deadlineLineLength);
    ::_exit(deadlineStatus);
}

}  // namespace

void sayAndEndAfter(int seconds, const std::string& line, int status)
{
    const std::string whole = line + "\n";
    // A line of 512 bytes or more loses its newline and whatever else exceeds the buffer.
    deadlineLineLength = std::min(whole.size(), sizeof deadlineLine);
    std::memcpy(deadlineLine, whole.data(), deadlineLineLength);
    deadlineStatus = status;
    std::signal(SIGALRM, sayAndEnd);
    ::alarm(static_cast<unsigned>(seconds));
}

}  // namespace qv::cli
