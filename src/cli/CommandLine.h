#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

/// Exit statuses of the command-line front end.
enum ExitStatus : int {
    allSucceeded = 0,
    someEntryFailed = 1,
    startFailed = 2,        // settings, password file or connection
    someGeneratorLags = 3,  // --check: a generator lags behind its column
    usageError = 64,
    turnNotCome = 75,   // an earlier run stayed on the database past TurnTimeout: nothing was changed
    outputFailed = 74,  // the report could not be written wholly (a full disk, a closed pipe)
};

/// Runs the command line: resynchronises, or with --dry-run, --check or --sql
/// reports, every generator of the list, writing lines (or, with --json,
/// one document) to out and failures to err. A stop signal ends the run after
/// the entry in progress, with 128 + the signal's number.
/// showProgress: out is a terminal, so a counter may update in place.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool showProgress);

}  // namespace qv::cli
