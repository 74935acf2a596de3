#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::cli {

/// What a run does: change the generators, or only report.
enum class Mode { run, dryRun, check, sql };

struct Options {
    std::optional<std::string> ini;
    Mode mode = Mode::run;
    bool raiseOnly = false;
    bool json = false;
    bool all = false;                       // every generator tied to a column, not only the list's
    bool nagios = false;                    // with --check: the monitoring plugin's form
    std::optional<std::string> prometheus;  // with --check: a textfile for the node exporter
    bool help = false;
    bool version = false;

    bool changesGenerators() const { return mode == Mode::run; }
    /// The mode's name in the JSON report.
    const char* modeName() const;
};

struct UsageError {
    std::string message;
};

/// The options, or what was wrong with them. The one rule: at most one of
/// --dry-run, --check and --sql; --raise-only with any of them or none;
/// --json with any but --sql; --all with any; --nagios and --prometheus with --check only,
/// --nagios not with --json; no option twice.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments);

/// The --help text, within 80 columns.
extern const char* const usageText;

}  // namespace qv::cli
