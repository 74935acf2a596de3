#include "cli/Program.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/Reports.h"
#include "cli/StandardStreams.h"
#include "db/ClientLibrary.h"
#include "resync/RunEvents.h"
#include "resync/StopSignals.h"

#include <algorithm>
#include <csignal>
#include <exception>

namespace qv::cli {

int runProgram(const std::vector<std::string>& arguments)
{
    StandardStreams streams;  // before anything opens a file
#ifdef SIGHUP
    resync::installStopSignals({SIGINT, SIGTERM, SIGHUP});  // before the first attachment
#else
    resync::installStopSignals({SIGINT, SIGTERM});
#endif
#ifdef SIGPIPE
    // A reader that goes away (| head) must not end a run midway: the write
    // fails instead, the run finishes its database work, and the status says so.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Nobody chose a mode: a plain run would set every generator of a live system.
    if (arguments.empty() && streams.startedInOwnConsole()) {
        streams.out() << ownConsoleText();
        streams.waitForEnter();
        return allSucceeded;
    }
    const db::ClientLibrary clientLibrary;
    try {
        return runCommandLine(arguments, streams.out(), streams.err(), streams.outIsTerminal());
    } catch (const std::exception& failure) {
        const std::string text = "falha inesperada: " + resync::failureWords(failure);
        // A monitoring system reads the plugin's one line, whatever broke.
        if (std::find(arguments.begin(), arguments.end(), "--nagios") != arguments.end())
            return static_cast<int>(nagiosUnknown(text, streams.out()));
        streams.err() << "quelvarn-cli: " << text << "\n";
        return startFailed;
    }
}

}  // namespace qv::cli
