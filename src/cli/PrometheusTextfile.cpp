#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "cli/TextfileWriting.h"
#include "settings/InstallPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace qv::cli {
namespace {

// A label value as the text exposition format writes it, of the name as
// every output shows it: no control character reaches whoever reads the file.
std::string labelValue(const std::string& text)
{
    std::string escaped;
    for (const char c : printableName(text)) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

struct Sample {
    std::string labels;
    std::string value;
};

void family(std::ostringstream& text, const char* name, const char* help, const std::vector<Sample>& samples)
{
    text << "# HELP " << name << " " << help << "\n# TYPE " << name << " gauge\n";
    for (const Sample& sample : samples)
        text << name << (sample.labels.empty() ? "" : "{" + sample.labels + "}") << " " << sample.value << "\n";
}

// An identity column's generator is named by the server (RDB$1 …) and
// renamed by a backup and restore: its series are its table's and column's.
// A generator that numbers several columns is named by the one its maximum,
// and so its lag, comes from.
std::string entryLabels(const std::string& installation, const resync::PlannedEntry& entry,
                        const resync::EntryResult& result)
{
    const ties::TiedColumn& tie = entry.columns[columnOfMaximum(result)].tie;
    const std::string column = "table=\"" + labelValue(tie.table) + "\",column=\"" + labelValue(tie.column) + "\"";
    if (entry.identity) return installation + "," + column + ",identity=\"true\"";
    return installation + ",generator=\"" + labelValue(entry.generator) + "\"," + column;
}

}  // namespace

// A check that failed still has its metrics, with quelvarn_check_success 0,
// so that the alert can fire.
std::string prometheusMetrics(const Rendering& rendering, long long unixTime)
{
    const RunRecord& record = rendering.record;
    const std::string installation = "installation=\"" + labelValue(rendering.options.instance.value_or("")) + "\"";
    std::vector<Sample> values;
    std::vector<Sample> maxima;
    std::vector<Sample> lags;
    std::vector<Sample> ranges;
    for (const RecordedEntry& recorded : record.entries) {
        if (recorded.outcome != RecordedEntry::Outcome::done) continue;
        const resync::PlannedEntry& entry = recorded.entry;
        const resync::EntryResult& result = recorded.result;
        const std::string labels = entryLabels(installation, entry, result);
        values.push_back({labels, std::to_string(result.before)});
        maxima.push_back({labels, maximumText(result)});
        lags.push_back({labels, result.lag.text()});
        if (result.rangeUsed) ranges.push_back({labels, number(*result.rangeUsed)});
    }
    const char* const failure = rendering.model.failureReason;
    std::vector<Sample> failures;
    for (const char* reason : checkFailureReasons)
        failures.push_back(
            {installation + ",reason=\"" + reason + "\"", failure && std::string(failure) == reason ? "1" : "0"});
    std::ostringstream text;
    family(text, "quelvarn_generator_value", "The generator's current value.", values);
    family(text, "quelvarn_generator_column_maximum", "The largest value stored in the generator's key column.",
           maxima);
    family(text, "quelvarn_generator_lag", "How far the generator lags behind its column's maximum (0 when not).",
           lags);
    family(text, "quelvarn_generator_range_used_ratio",
           "The share of its key column type's range the generator has reached.", ranges);
    family(text, "quelvarn_check_success", "Whether the last check read every generator (1) or not (0).",
           {{installation, failure ? "0" : "1"}});
    family(text, "quelvarn_check_failure",
           "Why the last check did not read every generator: 1 for the reason that stopped it.", failures);
    family(text, "quelvarn_check_untied_generators",
           "The database's generators that no rule ties to a column, and so were not checked.",
           {{installation, std::to_string(record.summary ? record.summary->untied : 0)}});
    family(text, "quelvarn_check_duration_seconds", "How long the last check took.",
           {{installation, number(rendering.durationSeconds)}});
    family(text, "quelvarn_check_last_run_timestamp_seconds", "When the last check ran, in Unix time.",
           {{installation, std::to_string(unixTime)}});
    return text.str();
}

namespace {

// Why the textfile was not written, naming it.
std::string notWritten(const std::string& file, const std::string& what)
{
    return "o arquivo de métricas \"" + file + "\" não foi gravado: " + what;
}

}  // namespace

std::optional<std::string> writeTextfile(const std::string& file, const std::string& text)
{
    const std::filesystem::path target = settings::pathFromText(file);
    if (const auto there = notARegularFile(target))
        return notWritten(file, "já existe ali " + *there + ", não um arquivo comum; apague-o ou escolha outro nome");
    if (const auto failed = replaceWhole(target, text)) return notWritten(file, *failed);
    return std::nullopt;
}

}  // namespace qv::cli
