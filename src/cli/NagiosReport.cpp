#include "cli/CommandLine.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "resync/Catalogue.h"

#include <algorithm>
#include <vector>

namespace qv::cli {
namespace {

using resync::CatalogueEntry;

// The monitoring plugin conventions: the exit status and the first line's word.
enum class PluginStatus { ok = 0, warning = 1, critical = 2, unknown = 3 };

const char* wordOf(PluginStatus status)
{
    switch (status) {
    case PluginStatus::ok: return "OK";
    case PluginStatus::warning: return "WARNING";
    case PluginStatus::critical: return "CRITICAL";
    case PluginStatus::unknown: return "UNKNOWN";
    }
    return "UNKNOWN";
}

using resync::rangeCriticalShare;
using resync::rangeWarningShare;
constexpr std::size_t namedAtMost = 3;

// A summary line and its performance data stay on one line.
std::string oneLineOf(const std::string& text)
{
    std::string line = oneLine(text);
    std::replace(line.begin(), line.end(), '|', '/');
    return line;
}

// One line of a monitoring plugin, performance data after it, then a line per
// generator that is not in line.
class NagiosReport : public Report {
public:
    explicit NagiosReport(std::ostream& out) : out_(out) {}

    void startFailed(resync::StartFailure failure, const std::string& text) override
    {
        // A check that could not look is UNKNOWN; a database it cannot reach, CRITICAL.
        status_ = failure == resync::StartFailure::connection ? PluginStatus::critical : PluginStatus::unknown;
        out_ << "QUELVARN " << wordOf(status_) << " - " << oneLineOf(text) << "\n";
    }
    void connected(const std::string&, const std::string&) override {}
    void runStarted(int total) override { total_ = total; }
    void entryStarted(int, const CatalogueEntry&) override {}
    void entryFailed(const CatalogueEntry& entry, resync::EntryFailure, const std::string& text) override
    {
        failed_.push_back(entry.generator);
        details_.push_back(entry.generator + ": falhou: " + oneLineOf(text));
    }
    void entryDone(const CatalogueEntry& entry, const resync::EntryResult& result) override
    {
        const std::int64_t value = *result.before;
        if (value < result.maximum) {
            lagging_.push_back({entry.generator, result.maximum - value});
            largestLag_ = std::max(largestLag_, result.maximum - value);
        }
        ahead_ += value > result.maximum;
        if (result.rangeUsed) {
            largestShare_ = std::max(largestShare_, *result.rangeUsed);
            if (*result.rangeUsed >= rangeWarningShare)
                nearEnd_.push_back({entry.generator, *result.rangeUsed});
        }
        if (value != result.maximum || (result.rangeUsed && *result.rangeUsed >= rangeWarningShare))
            details_.push_back(entry.generator + ": " + stateWord(*result.state()) + ", atual " +
                               std::to_string(value) + ", maior valor " + std::to_string(result.maximum) +
                               (result.rangeUsed ? ", " + percent(*result.rangeUsed) + "% da faixa da coluna" : ""));
    }
    void entryFinished(const CatalogueEntry&) override {}
    void entryNotTried(int, const CatalogueEntry& entry) override
    {
        failed_.push_back(entry.generator);
        details_.push_back(entry.generator + ": não tentado");
    }
    void runFinished(const resync::RunSummary& summary) override
    {
        std::sort(lagging_.begin(), lagging_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::sort(nearEnd_.begin(), nearEnd_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::string> parts;
        if (!failed_.empty()) parts.push_back(std::to_string(failed_.size()) + " com falha: " + named(failed_));
        if (!lagging_.empty()) parts.push_back(std::to_string(lagging_.size()) + " atrasados: " + namedWith(lagging_, "atrás"));
        if (!nearEnd_.empty())
            parts.push_back(std::to_string(nearEnd_.size()) + " perto do fim da faixa: " + sharesOf(nearEnd_));
        if (summary.interrupted) parts.push_back("interrompido após " + std::to_string(summary.handled));
        if (!failed_.empty() || !lagging_.empty() || largestShare_ >= rangeCriticalShare) status_ = PluginStatus::critical;
        else if (summary.interrupted) status_ = PluginStatus::unknown;  // it did not look at everything
        else if (largestShare_ >= rangeWarningShare) status_ = PluginStatus::warning;
        else status_ = PluginStatus::ok;
        std::string text = parts.empty() ? std::to_string(summary.handled) + " generators em dia ou adiantados"
                                         : parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
        out_ << "QUELVARN " << wordOf(status_) << " - " << text << " | 'lagging'=" << lagging_.size() << ";;1;0;"
             << total_ << " 'ahead'=" << ahead_ << ";;;0;" << total_ << " 'failed'=" << failed_.size() << ";;1;0;"
             << total_ << " 'largest_lag'=" << largestLag_ << ";;1;0 'largest_range_used'=" << percent(largestShare_)
             << "%;" << rangeWarningShare * 100 << ";" << rangeCriticalShare * 100 << ";0;100\n";
        for (const std::string& line : details_) out_ << line << "\n";
    }
    int exitStatus(int usual) const override
    {
        if (usual == outputFailed || usual == usageError) return static_cast<int>(PluginStatus::unknown);
        return static_cast<int>(status_);
    }

private:
    static std::string rest(std::size_t count)
    {
        return count > namedAtMost ? " e mais " + std::to_string(count - namedAtMost) : "";
    }
    static std::string named(const std::vector<std::string>& names)
    {
        std::string text;
        for (std::size_t i = 0; i < std::min(names.size(), namedAtMost); ++i) text += (i ? ", " : "") + names[i];
        return text + rest(names.size());
    }
    static std::string namedWith(const std::vector<std::pair<std::string, std::int64_t>>& lags, const char* word)
    {
        std::string text;
        for (std::size_t i = 0; i < std::min(lags.size(), namedAtMost); ++i)
            text += (i ? ", " : "") + lags[i].first + " (" + std::to_string(lags[i].second) + " " + word + ")";
        return text + rest(lags.size());
    }
    static std::string sharesOf(const std::vector<std::pair<std::string, double>>& shares)
    {
        std::string text;
        for (std::size_t i = 0; i < std::min(shares.size(), namedAtMost); ++i)
            text += (i ? ", " : "") + shares[i].first + " (" + percent(shares[i].second) + "%)";
        return text + rest(shares.size());
    }

    std::ostream& out_;
    PluginStatus status_ = PluginStatus::unknown;
    std::vector<std::pair<std::string, std::int64_t>> lagging_;
    std::vector<std::pair<std::string, double>> nearEnd_;
    std::vector<std::string> failed_;
    std::vector<std::string> details_;
    int ahead_ = 0;
    int total_ = 0;
    std::int64_t largestLag_ = 0;
    double largestShare_ = 0;
};

}  // namespace

std::unique_ptr<Report> nagiosReport(std::ostream& out)
{
    return std::make_unique<NagiosReport>(out);
}

int nagiosUsageError(const std::string& message, std::ostream& out)
{
    out << "QUELVARN UNKNOWN - uso incorreto: " << message << "\n";
    return static_cast<int>(PluginStatus::unknown);
}

}  // namespace qv::cli
