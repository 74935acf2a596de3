#pragma once

// The run's verdicts on what an entry read, each rule once: the reports only
// show them.

#include "resync/RunEvents.h"

#include <optional>
#include <vector>

namespace qv::resync {

/// step: the increment to the generator's next value.
GeneratorState stateOf(std::int64_t value, std::int64_t step, std::int64_t maximum);
/// For keys numbered downward (step below 0), against their smallest value.
GeneratorState downwardStateOf(std::int64_t value, std::int64_t step, std::int64_t minimum);
/// The entry's state, by its direction and step, against its bound.
GeneratorState stateOf(const PlannedEntry& entry, std::int64_t value, std::int64_t bound);
/// The range share's verdict against the shares from which it warns and is
/// critical: the run's own, or a monitoring system's thresholds.
RangeVerdict rangeVerdictOf(std::optional<double> rangeUsed, double warningShare = rangeWarningShare,
                            double criticalShare = rangeCriticalShare);
/// Every finding of an entry's reading, in the order they are shown.
std::vector<Finding> findingsOf(const PlannedEntry& entry, const EntryResult& result);
/// The result with its verdicts: state, what it tells was done, range share
/// and findings, from the facts the statements returned (value before and
/// after, maxima).
EntryResult judged(const PlannedEntry& entry, EntryResult facts);
/// What setting a generator did, by its value before and after.
enum class Change { raised, lowered, kept };
Change changeOf(const EntryResult& result);
/// Counts what the entry found and did.
void count(const EntryResult& result, RunSummary& summary);

}  // namespace qv::resync
