#pragma once

// The command line's outputs: the terminal's lines, told as the run goes;
// every other output, one function of the run's record.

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

/// One JSON document of the start or the run.
void writeJson(const RunRecord& record, const Options& options, std::ostream& out);

/// The statements a run would execute, a script for review or for isql-fb;
/// failed entries become comments, and their full messages go to err.
void writeSqlScript(const RunRecord& record, const Options& options, std::ostream& out, std::ostream& err);

/// The monitoring plugin conventions: the exit status and the first line's word.
enum class PluginStatus { ok = 0, warning = 1, critical = 2, unknown = 3 };

/// The monitoring plugin's first line with its performance data, then a line
/// per generator that is not in line. An output that failed (the textfile)
/// makes it UNKNOWN, its cause first on the line.
PluginStatus writeNagios(const RunRecord& record, const Options& options,
                         const std::optional<std::string>& outputFailure, std::ostream& out);
/// The monitoring plugin's line for a check that never came to its report (a
/// usage error, a failure nothing foresaw); its status is UNKNOWN.
PluginStatus nagiosUnknown(const std::string& text, std::ostream& out);

/// The metrics for the node exporter's textfile collector, every series
/// labelled with the installation's name, so that many installations' files
/// can lie in one folder.
std::string prometheusMetrics(const RunRecord& record, const std::string& installation, double durationSeconds,
                              long long unixTime);
/// One line of JSON for a Zabbix agent's item: the check's outcome and each
/// generator it reports, each keyed by a name safe in the template's item
/// keys, for a discovery and the items that depend on that one value.
void writeZabbix(const RunRecord& record, const std::string& installation, double durationSeconds, std::ostream& out);

/// Writes the text whole or not at all: into a temporary file beside the
/// target, then renamed over it, so that the collector never reads half a
/// file. Nothing when it did; what failed, naming the file and the system's
/// cause, when it could not.
std::optional<std::string> writeTextfile(const std::string& file, const std::string& text);

}  // namespace qv::cli
