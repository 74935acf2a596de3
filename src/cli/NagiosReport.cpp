/*
 * Writes a check as a monitoring plugin's output: a status line with performance data after the
 * bar, then a detail line for each generator that needs attention. The status comes from
 * pluginStatusOf, which the command line also uses for its exit status, so the printed word and
 * the exit status agree. nagiosUnknown covers the case before any run exists, when the arguments
 * themselves are wrong. Names and messages pass through pluginName or pluginText on their way to
 * the output.
 */
#include "cli/ReportWords.h"
#include "cli/Reports.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace qv::cli {
namespace {

using Outcome = RecordedEntry::Outcome;

// A value outside the four falls through to UNKNOWN, the word that claims nothing about the
// database.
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

// Keeps the status line short: each group names this many generators and counts the others.
constexpr std::size_t namedAtMost = 3;

std::string rest(std::size_t count)
{
    // The subtraction is on an unsigned type and is reached only above the limit, so it cannot
    // wrap: 5 names give " e mais 2", 3 names give nothing.
    return count > namedAtMost ? " e mais " + std::to_string(count - namedAtMost) : "";
}

// The first names, each with what follows it, then how many more.
template <class Item, class Words>
std::string namedAmong(const std::vector<Item>& items, Words words)
{
    // Five items A to E give "A, B, C e mais 2"; an empty list gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < std::min(items.size(), namedAtMost); ++i) text += (i ? ", " : "") + words(items[i]);
    return text + rest(items.size());
}

// A line for a generator that is not in line, or was not read.
std::string detailLine(const EntryVerdict& verdict)
{
    const RecordedEntry& recorded = *verdict.recorded;
    const std::string generator = pluginName(recorded.entry.generator);
    // Returns before the result is touched, as an entry that is not done has no reading to show,
    // only what kept it from one.
    if (recorded.outcome != Outcome::done) return generator + ": " + unreadWords(recorded, pluginText);
    const resync::EntryResult& result = recorded.result;
    return generator + ": " + stateWord(result.state) + ", atual " + std::to_string(result.before) + ", " +
           boundWords(recorded.entry) + " " + maximumText(result) +
           (result.rangeUsed ? ", " + percent(*result.rangeUsed) + "% da faixa da coluna" : "");
}

std::string summaryLine(const CheckModel& model, const resync::RunSummary& summary)
{
    // Each group adds a part only when it has something to say. Their order is the order on the
    // line, with failures first.
    std::vector<std::string> parts;
    if (!model.unread.empty())
        parts.push_back(std::to_string(model.unread.size()) + " com falha: " +
                        namedAmong(model.unread, [](const std::string& name) { return pluginName(name); }));
    if (!model.lagging.empty())
        parts.push_back(std::to_string(model.lagging.size()) +
                        " atrasados: " + namedAmong(model.lagging, [](const auto& lag) {
                            return pluginName(lag.first) + " (" + lag.second.text() + " atrás)";
                        }));
    if (!model.nearEnd.empty())
        parts.push_back(std::to_string(model.nearEnd.size()) +
                        " perto do fim da faixa: " + namedAmong(model.nearEnd, [](const auto& share) {
                            return pluginName(share.first) + " (" + percent(share.second) + "%)";
                        }));
    if (summary.interrupted) parts.push_back("interrompido após " + std::to_string(summary.handled));
    if (summary.untied > 0) parts.push_back(std::to_string(summary.untied) + " sem coluna conhecida, não verificados");
    // The reassuring count is said when nothing was found, or when the untied note is the only
    // part. That note is pushed last whenever untied is above 0, so a single part must then be it:
    // 40 handled and 2 untied give "40 generators em dia ou adiantados; 2 sem coluna conhecida,
    // não verificados". It also ensures that parts.front() below has an element.
    if (parts.empty() || (parts.size() == 1 && summary.untied > 0))
        parts.insert(parts.begin(), std::to_string(summary.handled) + " generators em dia ou adiantados");
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
    return text;
}

std::string thresholdText(double percent)
{
    // A stream drops trailing zeros, so 85 is written "85" and 92.5 "92.5", where std::to_string
    // would give "85.000000".
    std::ostringstream text;
    text << percent;
    return text.str();
}

// The status word, then the installation's name, then what is said.
void writeFirstLine(PluginStatus status, const Options& options, const std::string& text, std::ostream& out)
{
    out << "QUELVARN " << wordOf(status) << " - " << pluginName(options.instance.value_or("")) << ": " << text;
}

}  // namespace

PluginStatus pluginStatusOf(const Rendering& rendering)
{
    // A textfile that could not be written turns even a critical status into UNKNOWN, but not
    // after a failed start: the model's status, which names the worse trouble, then stands.
    if (rendering.record.startFailure || !rendering.textfileFailure) return rendering.model.status;
    return PluginStatus::unknown;
}

void writeNagios(const Rendering& rendering, std::ostream& out, std::ostream&)
{
    const RunRecord& record = rendering.record;
    const Options& options = rendering.options;
    const PluginStatus status = pluginStatusOf(rendering);
    // A failed start counted nothing, so its line goes out without performance data.
    if (record.startFailure) {
        writeFirstLine(status, options, pluginText(record.startFailure->text), out);
        out << "\n";
        return;
    }
    if (!record.summary) return;
    const CheckModel& model = rendering.model;
    const int total = record.total;
    // Thresholds by the plugin guidelines: a count alerts above 0, the range
    // share from the threshold on ("@85:" is 85 and above), as the status does.
    writeFirstLine(status, options,
                   (rendering.textfileFailure ? pluginText(*rendering.textfileFailure) + "; " : "") +
                       summaryLine(model, *record.summary),
                   out);
    // Each item reads value;warning;critical;minimum;maximum. With 2 of 40 generators lagging it
    // is 'lagging'=2;;0;0;40: no warning level, critical above 0. 'ahead' leaves both levels
    // empty, as being ahead raises no alert by itself.
    out << " | 'lagging'=" << model.lagging.size() << ";;0;0;" << total << " 'ahead'=" << model.ahead << ";;;0;"
        << total << " 'failed'=" << model.unread.size() << ";;0;0;" << total
        << " 'largest_lag'=" << model.largestLag.text() << ";;0;0 'largest_range_used'=" << percent(model.largestShare)
        << "%;@" << thresholdText(options.warningPercentOrDefault()) << ":;@"
        << thresholdText(options.criticalPercentOrDefault()) << ":;0;100 'untied'=" << record.summary->untied
        << ";;;0\n";
    // These lines follow the run's order, not the size of the lag, and are not cut at namedAtMost.
    for (const EntryVerdict& verdict : model.entries)
        if (verdict.needsAttention) out << detailLine(verdict) << "\n";
}

PluginStatus nagiosUnknown(const std::string& text, std::ostream& out)
{
    // Goes to the regular output, where a monitoring system looks for the status line; the
    // returned status is for the caller to exit with.
    out << "QUELVARN UNKNOWN - " << pluginText(text) << "\n";
    return PluginStatus::unknown;
}

}  // namespace qv::cli
