#include "cli/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace qv::cli {
namespace {

// In order 0, 1, 2: open() takes the lowest free descriptor, which is the closed one.
void openClosedOnNullDevice()
{
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor && opened != -1) ::close(opened);
    }
}

}  // namespace

struct StandardStreams::Platform {};

StandardStreams::StandardStreams()
{
    openClosedOnNullDevice();
}

StandardStreams::~StandardStreams() = default;

std::ostream& StandardStreams::out()
{
    return std::cout;
}

std::ostream& StandardStreams::err()
{
    return std::cerr;
}

bool StandardStreams::outIsTerminal() const
{
    return ::isatty(STDOUT_FILENO) != 0;
}

bool StandardStreams::startedInOwnConsole() const
{
    return false;  // a terminal here is always someone's shell
}

void StandardStreams::waitForEnter() {}

}  // namespace qv::cli
