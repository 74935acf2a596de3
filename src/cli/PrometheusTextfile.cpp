#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "settings/InstallPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qv::cli {
namespace {

// A label value as the text exposition format writes it.
std::string labelValue(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        if (c == '\n') escaped += "\\n";
        else escaped += c;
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

bool failed(const std::filesystem::path& temporary, const std::string& problem, std::ostream& err)
{
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    err << "quelvarn-cli: o arquivo de métricas \"" << temporary.string() << "\" " << problem
        << "; as métricas não foram gravadas.\n";
    return false;
}

}  // namespace

// A check that failed still has its metrics, with quelvarn_check_success 0,
// so that the alert can fire.
std::string prometheusMetrics(const RunRecord& record, double durationSeconds, long long unixTime)
{
    std::vector<Sample> values;
    std::vector<Sample> maxima;
    std::vector<Sample> lags;
    std::vector<Sample> ranges;
    for (const RecordedEntry& recorded : record.entries) {
        if (recorded.outcome != RecordedEntry::Outcome::done) continue;
        const resync::PlannedEntry& entry = recorded.entry;
        const resync::EntryResult& result = recorded.result;
        const std::string labels = "generator=\"" + labelValue(entry.generator) + "\",table=\"" +
                                   labelValue(entry.table()) + "\",column=\"" + labelValue(entry.column()) + "\"";
        values.push_back({labels, std::to_string(result.before)});
        maxima.push_back({labels, maximumText(result)});
        lags.push_back({labels, lagText(result)});
        if (result.rangeUsed) ranges.push_back({labels, number(*result.rangeUsed)});
    }
    const bool succeeded = record.summary && record.summary->failed == 0 && record.summary->notTried == 0 &&
                           !record.summary->interrupted;
    std::ostringstream text;
    family(text, "quelvarn_generator_value", "The generator's current value.", values);
    family(text, "quelvarn_generator_column_maximum", "The largest value stored in the generator's key column.",
           maxima);
    family(text, "quelvarn_generator_lag", "How far the generator lags behind its column's maximum (0 when not).",
           lags);
    family(text, "quelvarn_generator_range_used_ratio",
           "The share of its key column type's range the generator has reached.", ranges);
    family(text, "quelvarn_check_success", "Whether the last check read every generator (1) or not (0).",
           {{"", succeeded ? "1" : "0"}});
    family(text, "quelvarn_check_untied_generators",
           "The database's generators that no rule ties to a column, and so were not checked.",
           {{"", std::to_string(record.summary ? record.summary->untied : 0)}});
    family(text, "quelvarn_check_duration_seconds", "How long the last check took.", {{"", number(durationSeconds)}});
    family(text, "quelvarn_check_last_run_timestamp_seconds", "When the last check ran, in Unix time.",
           {{"", std::to_string(unixTime)}});
    return text.str();
}

bool writeTextfile(const std::string& file, const std::string& text, std::ostream& err)
{
    namespace fs = std::filesystem;
    const fs::path target = settings::pathFromText(file);
#ifndef _WIN32
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()));
#else
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp");
#endif
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return failed(temporary, "não pôde ser escrito", err);
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) return failed(temporary, "não pôde tomar o lugar de \"" + file + "\" (" + error.message() + ")", err);
    return true;
}

}  // namespace qv::cli
