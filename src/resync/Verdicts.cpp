#include "resync/Verdicts.h"

#include <cstdlib>

namespace qv::resync {

namespace {

// Whether value + step <= maximum, the next value colliding with a stored
// key, without overflow: differences of ordered values are exact unsigned.
// (Keys numbered downward are judged by downwardStateOf.)
bool nextValueCollides(std::int64_t value, std::int64_t step, std::int64_t maximum)
{
    const auto unsignedOf = [](std::int64_t number) { return static_cast<std::uint64_t>(number); };
    if (value <= maximum) return step <= 0 || unsignedOf(maximum) - unsignedOf(value) >= unsignedOf(step);
    return step < 0 && unsignedOf(value) - unsignedOf(maximum) <= std::uint64_t{0} - unsignedOf(step);
}

// What a run that does not change this generator tells of it.
EntryAction unchangedAction(const PlannedEntry& entry, const EntryResult& result)
{
    // A report of a raise tells what the raise would do: without --all it
    // leaves a generator only the database ties as it is.
    const bool raiseLeavesIt = entry.handling == Handling::tellRaise && entry.treatment == Treatment::tiedOnly;
    if (entry.handling == Handling::leftAlone || raiseLeavesIt) return EntryAction::tiedOnly;
    if (entry.handling == Handling::tellSet) return EntryAction::reported;
    const bool raises = result.state == GeneratorState::lagging && !result.maximumBeyondRange;
    if (!raises) return EntryAction::wouldKeep;
    return entry.downward ? EntryAction::wouldLower : EntryAction::wouldRaise;
}

// The share of a generator's range that a maximum beyond it stands for.
double shareOfGeneratorRange(const std::string& digits)
{
    return std::strtod(digits.c_str(), nullptr) / static_cast<double>(INT64_MAX);
}

// A difference of ordered values is exact unsigned, even past BIGINT's range.
Lag lagOf(const PlannedEntry& entry, const EntryResult& result)
{
    if (result.state != GeneratorState::lagging) return {};
    if (entry.downward)
        return {static_cast<std::uint64_t>(result.before) - static_cast<std::uint64_t>(result.maximum), std::nullopt};
    if (result.maximumBeyondRange)
        return {0, std::strtod(result.maximumBeyondRange->c_str(), nullptr) - static_cast<double>(result.before)};
    if (result.maximum < result.before) return {};
    return {static_cast<std::uint64_t>(result.maximum) - static_cast<std::uint64_t>(result.before), std::nullopt};
}

}  // namespace

// A generator lags when the next value it hands out does not pass its
// column's maximum; past it, it is ahead.
GeneratorState stateOf(std::int64_t value, std::int64_t step, std::int64_t maximum)
{
    if (nextValueCollides(value, step, maximum)) return GeneratorState::lagging;
    if (value > maximum) return GeneratorState::ahead;
    return GeneratorState::inLine;
}

// Numbered downward, a generator lags while value + step >= minimum, its
// next value not below every stored key; below the minimum it is ahead.
GeneratorState downwardStateOf(std::int64_t value, std::int64_t step, std::int64_t minimum)
{
    if (value < minimum) return GeneratorState::ahead;
    const std::uint64_t distance = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(minimum);
    if (distance >= std::uint64_t{0} - static_cast<std::uint64_t>(step)) return GeneratorState::lagging;
    return GeneratorState::inLine;
}

GeneratorState stateOf(const PlannedEntry& entry, std::int64_t value, std::int64_t bound)
{
    return entry.downward ? downwardStateOf(value, entry.increment, bound) : stateOf(value, entry.increment, bound);
}

RangeVerdict rangeVerdictOf(std::optional<double> rangeUsed, double warningShare, double criticalShare)
{
    if (rangeUsed && *rangeUsed >= criticalShare) return RangeVerdict::critical;
    if (rangeUsed && *rangeUsed >= warningShare) return RangeVerdict::warning;
    return RangeVerdict::clear;
}

std::vector<Finding> findingsOf(const PlannedEntry& entry, const EntryResult& result)
{
    std::vector<Finding> findings;
    if (result.textOrderMaximum) findings.push_back({FindingKind::textKeyOrder});
    // A list entry's generator that a trigger also draws for another table.
    for (std::size_t i = 1; entry.source == ties::TieSource::list && i < result.columnMaxima.size(); ++i)
        if (result.columnMaxima[i] > result.columnMaxima[0]) findings.push_back({FindingKind::sharedGenerator, i});
    if (result.maximumBeyondRange)
        findings.push_back({FindingKind::beyondGeneratorRange});
    else if (result.range == RangeVerdict::critical)
        findings.push_back({FindingKind::rangeCritical});
    else if (result.range == RangeVerdict::warning)
        findings.push_back({FindingKind::rangeWarning});
    return findings;
}

EntryResult judged(const PlannedEntry& entry, EntryResult result)
{
    result.state = result.maximumBeyondRange ? GeneratorState::lagging : stateOf(entry, result.before, result.maximum);
    if (!entry.changed())
        result.action = unchangedAction(entry, result);
    else if (entry.onlyRaised() || result.maximumBeyondRange)
        result.action = result.after != result.before ? EntryAction::set : EntryAction::kept;
    else
        result.action = EntryAction::set;
    result.read = entry.columns.front().sql.read;
    if (const auto largest = entry.largest(); largest && *largest > 0)
        result.rangeUsed = result.after <= 0 ? 0.0 : static_cast<double>(result.after) / static_cast<double>(*largest);
    if (result.maximumBeyondRange) result.rangeUsed = shareOfGeneratorRange(*result.maximumBeyondRange);
    result.range = rangeVerdictOf(result.rangeUsed);
    result.findings = findingsOf(entry, result);
    result.lag = lagOf(entry, result);
    // A text key's order and a shared generator are told in the full report
    // only: the run already follows the right maximum, nothing is to be done.
    result.needsAttention = result.state == GeneratorState::lagging || result.range != RangeVerdict::clear;
    return result;
}

Change changeOf(const EntryResult& result)
{
    if (result.after > result.before) return Change::raised;
    if (result.after < result.before) return Change::lowered;
    return Change::kept;
}

void count(const EntryResult& result, RunSummary& summary)
{
    summary.lagging += result.state == GeneratorState::lagging;
    summary.ahead += result.state == GeneratorState::ahead;
    summary.inLine += result.state == GeneratorState::inLine;
    if (result.action == EntryAction::set) {
        summary.raised += changeOf(result) == Change::raised;
        summary.lowered += changeOf(result) == Change::lowered;
    }
    summary.nearRangeEnd += result.range == RangeVerdict::warning;
    summary.atRangeEnd += result.range == RangeVerdict::critical;
}

}  // namespace qv::resync
