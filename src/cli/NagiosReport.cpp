/*
 * Words a run's record as a Nagios plugin's output: a status line with performance data after the
 * bar, then detail lines. writeNagios has modelOf sort the entries into a CheckModel, from which
 * statusOf picks the status and summaryLine the text. The status it returns is the one the line
 * states, so a caller can use it as the exit status. A run that never started gets a line without
 * performance data, and nagiosUnknown serves a caller that has no record at all.
 */
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "resync/Verdicts.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace qv::cli {
namespace {

using Outcome = RecordedEntry::Outcome;

const char* wordOf(PluginStatus status)
{
    switch (status) {
    case PluginStatus::ok: return "OK";
    case PluginStatus::warning: return "WARNING";
    case PluginStatus::critical: return "CRITICAL";
    case PluginStatus::unknown: return "UNKNOWN";
    }
    // For a value outside the four enumerators, the word that claims least.
    return "UNKNOWN";
}

constexpr std::size_t namedAtMost = 3;

// The range shares, in per cent, from which the plugin warns and is critical: -w and -c.
struct Thresholds {
    double warning;
    double critical;
};

std::string rest(std::size_t count)
{
    // The comparison also guards the subtraction, which is unsigned: for 2 names, 2 - 3 would wrap
    // round to a huge count.
    return count > namedAtMost ? " e mais " + std::to_string(count - namedAtMost) : "";
}

// The first names, each with what follows it, then how many more.
template <class Item, class Words>
std::string namedAmong(const std::vector<Item>& items, Words words)
{
    // Five items A to E give "A, B, C e mais 2"; three or fewer are named without a tail. The
    // callable must return a std::string, since the separator before it is a plain literal.
    std::string text;
    for (std::size_t i = 0; i < std::min(items.size(), namedAtMost); ++i) text += (i ? ", " : "") + words(items[i]);
    return text + rest(items.size());
}

// What the plugin reports of a run, drawn from the record.
struct CheckModel {
    // Entries not tried and entries in doubt are counted here as well, so each of them makes the
    // check critical.
    std::vector<std::string> failed;
    std::vector<std::pair<std::string, resync::Lag>> lagging;  // largest lag first
    // Shares of 1, not per cent: 0.9 is worded as 90 %.
    std::vector<std::pair<std::string, double>> nearEnd;       // largest share first
    std::vector<std::string> details;                          // a line per generator not in line
    int ahead = 0;
    resync::Lag largestLag;
    // Taken over all done entries that have a share, also those below the thresholds, so the
    // performance data shows growth before any alert.
    double largestShare = 0;
    resync::RangeVerdict worstRange = resync::RangeVerdict::clear;
};

// Files one done entry under everything that applies to it: a generator can be lagging and near
// the end of its range at once, and is then named in both lists. The thresholds come in per cent
// and are divided by 100 to match rangeUsed, so 85 is compared as 0.85.
void addDone(CheckModel& model, const Thresholds& thresholds, const std::string& generator,
             const resync::PlannedEntry& entry, const resync::EntryResult& result)
{
    // A maximum beyond a generator's range is past every threshold, which -c keeps at 100 % at most.
    const resync::RangeVerdict range =
        resync::rangeVerdictOf(result.rangeUsed, thresholds.warning / 100, thresholds.critical / 100);
    if (result.state == resync::GeneratorState::lagging) {
        model.lagging.push_back({generator, result.lag});
        if (result.lag.exceeds(model.largestLag)) model.largestLag = result.lag;
    }
    model.ahead += result.state == resync::GeneratorState::ahead;
    if (result.rangeUsed) model.largestShare = std::max(model.largestShare, *result.rangeUsed);
    // std::max compares the enumerators themselves, so RangeVerdict has to be declared from
    // mildest to worst.
    model.worstRange = std::max(model.worstRange, range);
    // A verdict without a share is listed as 1, that is 100 %, which sorts it among the fullest.
    if (range != resync::RangeVerdict::clear) model.nearEnd.push_back({generator, result.rangeUsed.value_or(1)});
    // A generator in line still gets a detail line when its range is running out.
    if (result.state != resync::GeneratorState::inLine || range != resync::RangeVerdict::clear)
        model.details.push_back(generator + ": " + stateWord(result.state) + ", atual " +
                                std::to_string(result.before) + ", " + boundWords(entry) + " " + maximumText(result) +
                                (result.rangeUsed ? ", " + percent(*result.rangeUsed) + "% da faixa da coluna" : ""));
}

CheckModel modelOf(const RunRecord& record, const Thresholds& thresholds)
{
    CheckModel model;
    for (const RecordedEntry& recorded : record.entries) {
        const std::string generator = pluginName(recorded.entry.generator);
        switch (recorded.outcome) {
        case Outcome::done: addDone(model, thresholds, generator, recorded.entry, recorded.result); break;
        case Outcome::failed:
            model.failed.push_back(generator);
            model.details.push_back(generator + ": falhou: " + pluginText(recorded.failureText));
            break;
        case Outcome::notTried:
            model.failed.push_back(generator);
            model.details.push_back(generator + ": não tentado");
            break;
        case Outcome::inDoubt:
            model.failed.push_back(generator);
            model.details.push_back(generator + ": " + inDoubtWords(recorded.held));
            break;
        // An absent generator leaves no trace in the model and cannot change the status.
        case Outcome::absent: break;
        }
    }
    // Sorted before summaryLine reads them, as it names only the first three of each list. Being
    // stable, the sort keeps equal lags in the order of the record.
    std::stable_sort(model.lagging.begin(), model.lagging.end(),
                     [](const auto& a, const auto& b) { return a.second.exceeds(b.second); });
    std::stable_sort(model.nearEnd.begin(), model.nearEnd.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return model;
}

// The worst of what was found; a run that did not look at everything, and
// found nothing worse, is UNKNOWN.
PluginStatus statusOf(const CheckModel& model, const resync::RunSummary& summary)
{
    // The order of the tests is the ranking. An interrupted run that found a lag is still
    // CRITICAL, but one that found only a range warning is UNKNOWN, because the interruption is
    // tested first. Generators that are ahead play no part.
    if (!model.failed.empty() || !model.lagging.empty() || model.worstRange == resync::RangeVerdict::critical)
        return PluginStatus::critical;
    if (summary.interrupted) return PluginStatus::unknown;
    if (model.worstRange == resync::RangeVerdict::warning) return PluginStatus::warning;
    return PluginStatus::ok;
}

std::string summaryLine(const CheckModel& model, const resync::RunSummary& summary)
{
    std::vector<std::string> parts;
    if (!model.failed.empty())
        parts.push_back(std::to_string(model.failed.size()) +
                        " com falha: " + namedAmong(model.failed, [](const std::string& name) { return name; }));
    if (!model.lagging.empty())
        parts.push_back(std::to_string(model.lagging.size()) +
                        " atrasados: " + namedAmong(model.lagging, [](const auto& lag) {
                            return lag.first + " (" + lag.second.text() + " atrás)";
                        }));
    if (!model.nearEnd.empty())
        parts.push_back(std::to_string(model.nearEnd.size()) +
                        " perto do fim da faixa: " + namedAmong(model.nearEnd, [](const auto& share) {
                            return share.first + " (" + percent(share.second) + "%)";
                        }));
    if (summary.interrupted) parts.push_back("interrompido após " + std::to_string(summary.handled));
    if (summary.untied > 0) parts.push_back(std::to_string(summary.untied) + " sem coluna conhecida, não verificados");
    // Untied generators add a part whenever there are any, so a single part with untied above 0 is
    // that note and no alert. For 12 handled and 2 untied the line reads "12 generators em dia ou
    // adiantados; 2 sem coluna conhecida, não verificados". This also ensures that parts.front()
    // below exists.
    if (parts.empty() || (parts.size() == 1 && summary.untied > 0))
        parts.insert(parts.begin(), std::to_string(summary.handled) + " generators em dia ou adiantados");
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
    return text;
}

std::string thresholdText(double percent)
{
    // A stream writes 85 as "85" and 97.5 as "97.5", where std::to_string would give "85.000000".
    std::ostringstream text;
    text << percent;
    return text.str();
}

// The status word, then the installation's name, then what is said.
void writeFirstLine(PluginStatus status, const Options& options, const std::string& text, std::ostream& out)
{
    // Leaves the line open: the caller adds either the performance data or just the line break.
    out << "QUELVARN " << wordOf(status) << " - " << pluginName(options.instance.value_or("")) << ": " << text;
}

}  // namespace

PluginStatus writeNagios(const RunRecord& record, const Options& options,
                         const std::optional<std::string>& outputFailure, std::ostream& out)
{
    if (record.startFailure) {
        // A check that could not look is UNKNOWN; a database it cannot reach, CRITICAL.
        const PluginStatus status = record.startFailure->failure == resync::StartFailure::connection
                                        ? PluginStatus::critical
                                        : PluginStatus::unknown;
        writeFirstLine(status, options, pluginText(record.startFailure->text), out);
        out << "\n";
        return status;
    }
    // Past this test the summary is dereferenced without asking again; without one, no line is
    // written.
    if (!record.summary) return PluginStatus::unknown;
    const Thresholds thresholds{options.warningPercentOrDefault(), options.criticalPercentOrDefault()};
    const CheckModel model = modelOf(record, thresholds);
    // A failed textfile overrides even CRITICAL. The line then opens with that failure, and the
    // summary after it still names what was found.
    const PluginStatus status = outputFailure ? PluginStatus::unknown : statusOf(model, *record.summary);
    const int total = record.total;
    // Thresholds by the plugin guidelines: a count alerts above 0, the range
    // share from the threshold on ("@85:" is 85 and above), as the status does.
    writeFirstLine(status, options,
                   (outputFailure ? pluginText(*outputFailure) + "; " : "") + summaryLine(model, *record.summary), out);
    // Each value is followed by warning, critical, minimum and maximum, with an empty place where
    // there is none: 2 lagging of 40 gives 'lagging'=2;;0;0;40. The counts that never alert, ahead
    // and untied, leave both thresholds empty.
    out << " | 'lagging'=" << model.lagging.size() << ";;0;0;" << total << " 'ahead'=" << model.ahead << ";;;0;"
        << total << " 'failed'=" << model.failed.size() << ";;0;0;" << total
        << " 'largest_lag'=" << model.largestLag.text() << ";;0;0 'largest_range_used'=" << percent(model.largestShare)
        << "%;@" << thresholdText(thresholds.warning) << ":;@" << thresholdText(thresholds.critical)
        << ":;0;100 'untied'=" << record.summary->untied << ";;;0\n";
    // In the order of the record and without a limit, so generators the first line only counts
    // under "e mais" are found here by name.
    for (const std::string& line : model.details) out << line << "\n";
    return status;
}

// For a command line that could not be parsed: there are no options yet, so the line carries no
// installation name.
PluginStatus nagiosUnknown(const std::string& text, std::ostream& out)
{
    out << "QUELVARN UNKNOWN - " << pluginText(text) << "\n";
    return PluginStatus::unknown;
}

}  // namespace qv::cli
