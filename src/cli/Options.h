#pragma once

#include "resync/RunEvents.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace qv::cli {

/// What a run does: change the generators, or only report.
enum class Mode { run, dryRun, check, sql };

struct Rendering;
/// Writes an output of the record once the run has ended.
using Renderer = void (*)(const Rendering& rendering, std::ostream& out, std::ostream& err);

/// What standard output carries, and all the command line says and does of
/// it: the one table the option parser, its refusals, the usage text, its
/// fuzz target and the outputs' writing read. The terminal's lines are told
/// as the run goes; every other output is drawn from the run's record once
/// it has ended.
struct OutputRule {
    const char* option;       // none: the mode chooses it (the terminal's lines, the SQL script)
    std::vector<Mode> modes;  // the modes it combines with
    const char* otherMode;    // the refusal for any other mode
    const char* synopsis;     // the option as the usage's synopsis shows it, with what it takes
    bool monitoring;          // one of the monitoring outputs, which share one bracket of the synopsis
    const char* usage;        // its lines in the usage text
    Renderer render;          // none: the terminal's lines, told as the run goes
    bool pluginStatuses;      // its exit statuses are the monitoring plugin's, 0 to 3
};
/// Every output, in the order the usage names them. At most one with an
/// option is chosen; without one, the mode's.
const std::vector<OutputRule>& outputRules();
/// The output the option chooses, as the table has it; none for any other argument.
const OutputRule* outputRuleFor(const std::string& option);

struct Options {
    std::optional<std::string> ini;
    Mode mode = Mode::run;
    const OutputRule* outputOption = nullptr;  // the output an option chose; none: the mode's own
    bool raiseOnly = false;
    bool all = false;                       // every generator tied to a column, not only the list's
    std::optional<std::string> prometheus;  // with --check: a textfile for the node exporter, beside any output
    std::optional<std::string> instance;    // the installation's name in the metrics and the plugin's line
    bool quiet = false;                     // with --check: only what lags, fails or nears its range's end
    std::optional<double> warningPercent;   // with --nagios: -w, the range share that warns
    std::optional<double> criticalPercent;  // with --nagios: -c, the range share that is critical
    std::optional<int> timeoutSeconds;      // with --nagios: -t, UNKNOWN past it
    bool help = false;
    bool version = false;

    bool changesGenerators() const { return mode == Mode::run; }
    /// What standard output carries: the output an option chose, or the mode's own.
    const OutputRule& output() const;
    /// The plugin's thresholds of the range share, in per cent.
    double warningPercentOrDefault() const { return warningPercent.value_or(resync::rangeWarningShare * 100); }
    double criticalPercentOrDefault() const { return criticalPercent.value_or(resync::rangeCriticalShare * 100); }
    /// The mode's name in the JSON report.
    const char* modeName() const;
};

struct UsageError {
    std::string message;
};

/// The options, or what was wrong with them. The one rule: at most one of
/// --dry-run, --check and --sql; --raise-only with any of them or none;
/// --json with any but --sql; --all with any; --nagios, --zabbix and --prometheus with --check
/// only, at most one of --json, --nagios and --zabbix; --quiet with --check and the lines alone; -w, -c and -t with
/// --nagios only, -w not above -c; --instance with any; no option twice.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments);

/// Whether the arguments name the monitoring plugin, however else they are
/// wrong: a monitoring system then reads the plugin's UNKNOWN, whatever broke.
bool namesThePlugin(const std::vector<std::string>& arguments);

/// The --help text, within 80 columns.
const std::string& usageText();

/// What a start without arguments in a console of its own (a double-click)
/// shows instead of running: nothing changed, the help, how to choose a mode.
std::string ownConsoleText();

}  // namespace qv::cli
