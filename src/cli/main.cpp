#include "cli/CommandLine.h"
#include "resync/StopSignals.h"

#include <csignal>

#include <iostream>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char* argv[])
{
#ifdef SIGHUP
    qv::resync::installStopSignals({SIGINT, SIGTERM, SIGHUP});  // before the first attachment
#else
    qv::resync::installStopSignals({SIGINT, SIGTERM});
#endif
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return qv::cli::runCommandLine(arguments, std::cout, std::cerr, isatty(fileno(stdout)) != 0);
}
