#pragma once

// The command line's outputs: the terminal's lines, told as the run goes;
// every other output, one function of the run's record.

#include "cli/CheckModel.h"
#include "cli/Options.h"
#include "cli/RunRecord.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace qv::cli {

/// Lines for an administrator as the run goes, failures in full on err.
/// showProgress: out is a terminal, so a counter may update in place.
std::unique_ptr<resync::RunListener> terminalReport(const Options& options, std::ostream& out, std::ostream& err,
                                                    bool showProgress);

/// What every output of the record is drawn from: the record, the model
/// worked out of it once, the options, how long the run took, and, for the
/// outputs written after it, why the textfile could not be written.
struct Rendering {
    const RunRecord& record;
    const CheckModel& model;
    const Options& options;
    double durationSeconds = 0;
    std::optional<std::string> textfileFailure;
};

/// The model of a run's record by the thresholds the options give.
CheckModel checkModelFor(const RunRecord& record, const Options& options);

/// One JSON document of the start or the run.
void writeJson(const Rendering& rendering, std::ostream& out, std::ostream& err);

/// The statements a run would execute, a script for review or for isql-fb;
/// failed entries become comments, and their full messages go to err.
void writeSqlScript(const Rendering& rendering, std::ostream& out, std::ostream& err);

/// The monitoring plugin's first line with its performance data, then a line
/// per generator that is not in line. An output that failed (the textfile)
/// makes it UNKNOWN, its cause first on the line.
void writeNagios(const Rendering& rendering, std::ostream& out, std::ostream& err);
/// The status the plugin's line gives: the model's, UNKNOWN where the
/// textfile of a check that came to its report failed.
PluginStatus pluginStatusOf(const Rendering& rendering);
/// The monitoring plugin's line for a check that never came to its report (a
/// usage error, a failure nothing foresaw); its status is UNKNOWN.
PluginStatus nagiosUnknown(const std::string& text, std::ostream& out);

/// One line of JSON for a Zabbix agent's item: the check's outcome and each
/// generator it reports, each keyed by a name safe in the template's item
/// keys, for a discovery and the items that depend on that one value.
void writeZabbix(const Rendering& rendering, std::ostream& out, std::ostream& err);

/// The metrics for the node exporter's textfile collector, every series
/// labelled with the installation's name, so that many installations' files
/// can lie in one folder.
std::string prometheusMetrics(const Rendering& rendering, long long unixTime);

/// Writes the text whole or not at all: into a temporary file beside the
/// target, then renamed over it, so that the collector never reads half a
/// file. Nothing when it did; what failed, naming the file and the system's
/// cause, when it could not.
std::optional<std::string> writeTextfile(const std::string& file, const std::string& text);

}  // namespace qv::cli
