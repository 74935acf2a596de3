#include "cli/CommandLine.h"
#include "db/ClientLibrary.h"
#include "resync/StopSignals.h"

#include <csignal>
#include <exception>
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
#ifdef SIGPIPE
    // A reader that goes away (| head) must not end a run midway: the write
    // fails instead, the run finishes its database work, and the status says so.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const qv::db::ClientLibrary clientLibrary;
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return qv::cli::runCommandLine(arguments, std::cout, std::cerr, isatty(fileno(stdout)) != 0);
    } catch (const std::exception& failure) {
        std::cerr << "quelvarn-cli: falha inesperada: " << failure.what() << "\n";
        return qv::cli::startFailed;
    }
}
