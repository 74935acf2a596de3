#pragma once

#include "resync/Plan.h"

#include <string>

namespace qv::resync {

/// The aggregate of an entry's bound: the largest key, or the smallest for
/// keys numbered downward.
const char* boundOf(const PlannedEntry& entry);

/// The search down an ascending index, from the generator's value in
/// GENERATOR_VALUE, around a probe that leaves in FOUND_KEY the smallest
/// stored value at or above PROBE_AT (or a column's whole MAX() in FOUND_MAX,
/// which ends the search); the column's largest value, or 0 for none, ends in
/// FOUND_MAX.
std::string searchIntoFoundMax(const std::string& probe);
/// The search's probe of one key column.
std::string probeOf(const ColumnInSql& key);
/// PSQL that leaves the whole column's bound, or 0 for none, in the variable.
std::string wholeMaximumInto(const ColumnInSql& key, const std::string& variable, const char* bound = "MAX");
/// PSQL that leaves the column's largest value (its smallest, numbered
/// downward), or 0 for none, in the variable: by the search where the plan
/// reads it down an index, which finds a largest value only.
std::string maximumInto(const ColumnInSql& key, const std::string& variable, const char* bound);
/// A block's variables and its start; the search's ones only where it searches.
std::string variablesThenBegin(bool searchesAnIndex);

}  // namespace qv::resync
