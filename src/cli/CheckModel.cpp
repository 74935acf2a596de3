/*
 * Boils the record of a run down to what a check reports: a verdict for each entry, the lagging,
 * unread and nearly exhausted generators, one overall status and the first failure in words.
 * checkModelOf walks the entries once, addRead sorts in those that were read, and the status is
 * worked out last from the lists so gathered.
 */
#include "cli/CheckModel.h"

#include "cli/Options.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "resync/Verdicts.h"

#include <algorithm>

namespace qv::cli {
namespace {

using Outcome = RecordedEntry::Outcome;

// Expects an entry that was read and whose verdict.range is already set, as both nearEnd and
// needsAttention depend on it.
void addRead(CheckModel& model, EntryVerdict& verdict)
{
    const resync::EntryResult& result = verdict.recorded->result;
    const std::string& generator = verdict.recorded->entry.generator;
    if (result.state == resync::GeneratorState::lagging) {
        model.lagging.push_back({generator, result.lag});
        if (result.lag.exceeds(model.largestLag)) model.largestLag = result.lag;
    }
    model.ahead += result.state == resync::GeneratorState::ahead;
    if (result.rangeUsed) model.largestShare = std::max(model.largestShare, *result.rangeUsed);
    // An entry with no rangeUsed is listed with a share of 1, that is 100 %, though largestShare
    // above passes it over.
    if (verdict.range != resync::RangeVerdict::clear)
        model.nearEnd.push_back({generator, result.rangeUsed.value_or(1)});
    // A generator that is ahead is marked too, although statusOf doesn't raise the status for it.
    verdict.needsAttention =
        result.state != resync::GeneratorState::inLine || verdict.range != resync::RangeVerdict::clear;
}

// The order of the tests is the rule: a lag found before an interruption is still critical, while
// an interrupted run with no more than a range warning is unknown, since the rest wasn't seen.
PluginStatus statusOf(const RunRecord& record, const CheckModel& model, resync::RangeVerdict worstRange)
{
    if (record.startFailure)
        return record.startFailure->failure == resync::StartFailure::connection ? PluginStatus::critical
                                                                                : PluginStatus::unknown;
    if (!record.summary) return PluginStatus::unknown;
    if (!model.unread.empty() || !model.lagging.empty() || worstRange == resync::RangeVerdict::critical)
        return PluginStatus::critical;
    if (record.summary->interrupted) return PluginStatus::unknown;
    if (worstRange == resync::RangeVerdict::warning) return PluginStatus::warning;
    return PluginStatus::ok;
}

// Null means that nothing failed. A run with neither a start failure nor a summary is put down to
// the connection.
const char* failureReasonOf(const RunRecord& record)
{
    if (record.startFailure) return startFailureNames(record.startFailure->failure).textfile;
    if (!record.summary) return "connection";
    if (record.summary->interrupted) return "interrupted";
    if (record.summary->failed > 0 || record.summary->notTried > 0 || record.summary->inDoubt > 0) return "reading";
    return nullptr;
}

std::string failureMessageOf(const RunRecord& record)
{
    if (record.startFailure) return oneLine(record.startFailure->text);
    if (!record.summary) return "";
    // Tested before the interruption, so the text of what broke the run wins over the bare count,
    // such as "interrompido após 12 de 40".
    if (record.brokenText) return oneLine(runBrokenText(record.summary->handled, record.total, *record.brokenText));
    if (record.summary->interrupted)
        return "interrompido após " + std::to_string(record.summary->handled) + " de " + std::to_string(record.total);
    // Only the first unread entry, in the record's order, gives the message; an absent one is no
    // failure.
    for (const RecordedEntry& recorded : record.entries)
        if (recorded.outcome != Outcome::done && recorded.outcome != Outcome::absent)
            return printableName(recorded.entry.generator) + ": " + unreadWords(recorded, oneLine);
    return "";
}

}  // namespace

// The caller's shown function is applied to the failure text alone; the other outcomes use fixed
// words or inDoubtWords.
std::string unreadWords(const RecordedEntry& recorded, std::string (*shown)(const std::string&))
{
    switch (recorded.outcome) {
    case Outcome::failed: return std::string(outcomeWord(recorded.outcome)) + ": " + shown(recorded.failureText);
    case Outcome::inDoubt: return inDoubtWords(recorded.held);
    case Outcome::notTried:
    case Outcome::absent:
    case Outcome::done: break;
    }
    return outcomeWord(recorded.outcome);
}

CheckModel checkModelFor(const RunRecord& record, const Options& options)
{
    return checkModelOf(record, {options.warningPercentOrDefault(), options.criticalPercentOrDefault()});
}

CheckModel checkModelOf(const RunRecord& record, const Thresholds& thresholds)
{
    CheckModel model;
    resync::RangeVerdict worstRange = resync::RangeVerdict::clear;
    for (const RecordedEntry& recorded : record.entries) {
        // Points into the record, which must therefore outlive the model.
        EntryVerdict verdict{&recorded};
        switch (recorded.outcome) {
        case Outcome::done:
            // A maximum beyond a generator's range is past every threshold, which -c keeps at 100 % at most.
            verdict.range =
                resync::rangeVerdictOf(recorded.result.rangeUsed, thresholds.warning / 100, thresholds.critical / 100);
            // Relies on the RangeVerdict values rising with severity.
            worstRange = std::max(worstRange, verdict.range);
            addRead(model, verdict);
            break;
        case Outcome::failed:
        case Outcome::notTried:
        case Outcome::inDoubt:
            model.unread.push_back(recorded.entry.generator);
            verdict.needsAttention = true;
            break;
        // Neither unread nor marked for attention, but still listed among the entries.
        case Outcome::absent: break;
        }
        model.entries.push_back(verdict);
    }
    // Largest lag first; the stable sort leaves equal lags in the record's order.
    std::stable_sort(model.lagging.begin(), model.lagging.end(),
                     [](const auto& a, const auto& b) { return a.second.exceeds(b.second); });
    std::stable_sort(model.nearEnd.begin(), model.nearEnd.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Must follow the loop, because statusOf reads the unread and lagging lists.
    model.status = statusOf(record, model, worstRange);
    model.failureReason = failureReasonOf(record);
    model.failureMessage = failureMessageOf(record);
    return model;
}

}  // namespace qv::cli
