#include "cli/CommandLine.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qv::cli {
namespace {

using resync::CatalogueEntry;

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

// The metrics for the node exporter's textfile collector, written whole or
// not at all: into a temporary file beside the target, then renamed over it,
// so that the collector never reads half a file. A check that failed still
// writes it, with quelvarn_check_success 0, so that the alert can fire.
class PrometheusTextfile : public Report {
public:
    PrometheusTextfile(std::string file, std::ostream& err)
        : file_(std::move(file)), err_(err), started_(std::chrono::steady_clock::now())
    {
    }

    void startFailed(resync::StartFailure, const std::string&) override { write(false); }
    void connected(const std::string&, const std::string&) override {}
    void runStarted(int) override {}
    void entryStarted(int, const CatalogueEntry&) override {}
    void entryFailed(const CatalogueEntry&, resync::EntryFailure, const std::string&) override { ++failed_; }
    void entryDone(const CatalogueEntry& entry, const resync::EntryResult& result) override
    {
        const std::string labels = "generator=\"" + labelValue(entry.generator) + "\",table=\"" +
                                   labelValue(entry.table) + "\",column=\"" + labelValue(columnOf(entry)) + "\"";
        values_.push_back({labels, std::to_string(*result.before)});
        maxima_.push_back({labels, std::to_string(result.maximum)});
        lags_.push_back({labels, std::to_string(std::max<std::int64_t>(result.maximum - *result.before, 0))});
        if (result.rangeUsed) ranges_.push_back({labels, number(*result.rangeUsed)});
    }
    void entryFinished(const CatalogueEntry&) override {}
    void entryNotTried(int, const CatalogueEntry&) override { ++failed_; }
    void runFinished(const resync::RunSummary& summary) override { write(failed_ == 0 && !summary.interrupted); }
    int exitStatus(int usual) const override { return written_ ? usual : outputFailed; }

private:
    void write(bool succeeded)
    {
        std::ostringstream text;
        family(text, "quelvarn_generator_value", "The generator's current value.", values_);
        family(text, "quelvarn_generator_column_maximum", "The largest value stored in the generator's key column.",
               maxima_);
        family(text, "quelvarn_generator_lag", "How far the generator lags behind its column's maximum (0 when not).",
               lags_);
        family(text, "quelvarn_generator_range_used_ratio",
               "The share of its key column type's range the generator has reached.", ranges_);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        family(text, "quelvarn_check_success", "Whether the last check read every generator (1) or not (0).",
               {{"", succeeded ? "1" : "0"}});
        family(text, "quelvarn_check_duration_seconds", "How long the last check took.", {{"", number(seconds)}});
        family(text, "quelvarn_check_last_run_timestamp_seconds", "When the last check ran, in Unix time.",
               {{"", std::to_string(static_cast<long long>(std::time(nullptr)))}});
        written_ = replaceWhole(text.str());
    }

    static void family(std::ostringstream& text, const char* name, const char* help, const std::vector<Sample>& samples)
    {
        text << "# HELP " << name << " " << help << "\n# TYPE " << name << " gauge\n";
        for (const Sample& sample : samples)
            text << name << (sample.labels.empty() ? "" : "{" + sample.labels + "}") << " " << sample.value << "\n";
    }

    bool replaceWhole(const std::string& text)
    {
        namespace fs = std::filesystem;
        const fs::path target = fs::u8path(file_);
#ifndef _WIN32
        const fs::path temporary = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()));
#else
        const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp");
#endif
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            out.flush();
            if (!out) return failed(temporary, "não pôde ser escrito");
        }
        std::error_code error;
        fs::rename(temporary, target, error);
        if (error) return failed(temporary, "não pôde tomar o lugar de \"" + file_ + "\" (" + error.message() + ")");
        return true;
    }

    bool failed(const std::filesystem::path& temporary, const std::string& problem)
    {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        err_ << "quelvarn-cli: o arquivo de métricas \"" << temporary.string() << "\" " << problem
             << "; as métricas não foram gravadas.\n";
        return false;
    }

    const std::string file_;
    std::ostream& err_;
    const std::chrono::steady_clock::time_point started_;
    std::vector<Sample> values_;
    std::vector<Sample> maxima_;
    std::vector<Sample> lags_;
    std::vector<Sample> ranges_;
    int failed_ = 0;
    bool written_ = true;
};

}  // namespace

std::unique_ptr<Report> prometheusTextfile(const std::string& file, std::ostream& err)
{
    return std::make_unique<PrometheusTextfile>(file, err);
}

}  // namespace qv::cli
