#include "resync/Verdicts.h"

namespace qv::resync {

GeneratorState stateOf(std::int64_t value, std::int64_t maximum)
{
    if (value < maximum) return GeneratorState::lagging;
    if (value > maximum) return GeneratorState::ahead;
    return GeneratorState::inLine;
}

RangeVerdict rangeVerdictOf(std::optional<double> rangeUsed)
{
    if (rangeUsed && *rangeUsed >= rangeCriticalShare) return RangeVerdict::critical;
    if (rangeUsed && *rangeUsed >= rangeWarningShare) return RangeVerdict::warning;
    return RangeVerdict::clear;
}

std::vector<Finding> findingsOf(const PlannedEntry& entry, const EntryResult& result)
{
    std::vector<Finding> findings;
    if (result.textOrderMaximum) findings.push_back({FindingKind::textKeyOrder});
    // A list entry's generator that a trigger also draws for another table.
    for (std::size_t i = 1; entry.source == TieSource::catalogue && i < result.columnMaxima.size(); ++i)
        if (result.columnMaxima[i] > result.columnMaxima[0]) findings.push_back({FindingKind::sharedGenerator, i});
    if (result.range == RangeVerdict::critical) findings.push_back({FindingKind::rangeCritical});
    else if (result.range == RangeVerdict::warning) findings.push_back({FindingKind::rangeWarning});
    return findings;
}

void count(const EntryResult& result, RunSummary& summary)
{
    summary.lagging += result.state == GeneratorState::lagging;
    summary.ahead += result.state == GeneratorState::ahead;
    summary.inLine += result.state == GeneratorState::inLine;
    if (result.action == EntryAction::set) {
        summary.raised += result.after > result.before;
        summary.lowered += result.after < result.before;
    }
    summary.nearRangeEnd += result.range == RangeVerdict::warning;
    summary.atRangeEnd += result.range == RangeVerdict::critical;
}

}  // namespace qv::resync
