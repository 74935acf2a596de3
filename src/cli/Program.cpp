#include "cli/Program.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/Reports.h"
#include "cli/StandardStreams.h"
#include "db/ClientLibrary.h"
#include "resync/RunEvents.h"
#include "resync/StopSignals.h"
#include "words/FailureWords.h"

#include <csignal>
#include <exception>
#include <new>
#include <utility>

namespace qv::cli {
namespace {

// Room kept for the report: the first allocation that finds no memory is
// given this back, so that what was done can still be told and written; a
// second shortage throws as usual.
char* reportReserve = nullptr;

void giveBackReportReserve()
{
    delete[] std::exchange(reportReserve, nullptr);
    std::set_new_handler(nullptr);
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments)
{
    StandardStreams streams;  // before anything opens a file
    constexpr std::size_t reportReserveBytes = 8 << 20;
    reportReserve = new (std::nothrow) char[reportReserveBytes];
    if (reportReserve) std::set_new_handler(giveBackReportReserve);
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
        const std::string text = "falha inesperada: " + words::failureText(resync::failureOf(failure));
        if (namesThePlugin(arguments)) return static_cast<int>(nagiosUnknown(text, streams.out()));
        streams.err() << "quelvarn-cli: " << text << "\n";
        return startFailed;
    }
}

}  // namespace qv::cli
