#include "resync/IndexSearch.h"

namespace qv::resync {
namespace {

constexpr const char* largestBigint = "9223372036854775807";
constexpr const char* largestStep = "4611686018427387904";
constexpr const char* searchVariables =
    "DECLARE FOUND_MAX BIGINT; DECLARE LOW_KEY BIGINT; DECLARE HIGH_KEY BIGINT; DECLARE PROBE_AT BIGINT; DECLARE FOUND_KEY BIGINT; "
    "DECLARE STEP_SIZE BIGINT; DECLARE CLIMBING SMALLINT; DECLARE LEAST_KEY BIGINT; ";

}  // namespace

const char* boundOf(const PlannedEntry& entry)
{
    return entry.downward ? "MIN" : "MAX";
}

// Firebird finds MAX() through a descending index only, and key columns have
// ascending ones, so MAX() reads every row; the search goes down the
// ascending index instead, a few index pages a probe. It starts at the
// generator's value, GENERATOR_VALUE: a probe there and one above it prove a
// generator in line. Where a value is stored from there on, it gallops up, in
// steps (STEP_SIZE) that double, past the largest value (CLIMBING); where none
// is, it goes to the least stored value at once, so that an empty table costs
// three probes; then it halves the gap between LOW_KEY, always a stored value,
// and HIGH_KEY, above which nothing is stored. Its result never depends on
// that start: each probe gives a stored value or proves that none lies above
// a point. Each sum is guarded
// against overflow (a CASE computes only the branch it takes); NULLs never
// match. Firebird 3 keys BIGINT's least value out of place in an index (a
// search from it starts near 0), so probes go no lower than one above it,
// LEAST_KEY; only where nothing is stored from there is that value itself looked
// for, as the last probe, which then finds it at its own key or nothing.
std::string searchIntoFoundMax(const std::string& probe)
{
    return "PROBE_AT = GENERATOR_VALUE; IF (PROBE_AT < LEAST_KEY) THEN PROBE_AT = LEAST_KEY; LOW_KEY = NULL; HIGH_KEY = " +
           std::string(largestBigint) +
           "; STEP_SIZE = 1; CLIMBING = 1; FOUND_MAX = NULL; "
           "WHILE (PROBE_AT IS NOT NULL) DO BEGIN FOUND_KEY = NULL; " +
           probe +
           "IF (FOUND_MAX IS NOT NULL) THEN PROBE_AT = NULL; ELSE BEGIN "
           "IF (FOUND_KEY IS NOT NULL) THEN LOW_KEY = FOUND_KEY; ELSE IF (PROBE_AT > LEAST_KEY) THEN BEGIN HIGH_KEY = PROBE_AT - 1; CLIMBING = 0; END "
           "IF (STEP_SIZE < " +
           std::string(largestStep) +
           ") THEN STEP_SIZE = STEP_SIZE * 2; "
           "PROBE_AT = CASE WHEN PROBE_AT < LEAST_KEY THEN NULL "
           "WHEN LOW_KEY IS NULL AND PROBE_AT = LEAST_KEY THEN LEAST_KEY - 1 "
           "WHEN LOW_KEY IS NULL THEN LEAST_KEY "
           "WHEN LOW_KEY >= HIGH_KEY THEN NULL "
           "WHEN CLIMBING = 1 THEN CASE WHEN LOW_KEY >= HIGH_KEY - STEP_SIZE THEN HIGH_KEY ELSE LOW_KEY + STEP_SIZE END "
           "WHEN LOW_KEY < 0 AND HIGH_KEY >= 0 THEN 0 "
           "ELSE LOW_KEY + (HIGH_KEY - LOW_KEY) / 2 + 1 END; "
           "END END "
           "IF (FOUND_MAX IS NULL) THEN FOUND_MAX = COALESCE(LOW_KEY, 0); ";
}

std::string probeOf(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT FIRST 1 " + column + " FROM " + key.table + " WHERE " + column + " >= :PROBE_AT ORDER BY " + column +
           " INTO :FOUND_KEY; ";
}

std::string wholeMaximumInto(const ColumnInSql& key, const std::string& variable, const char* bound)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT COALESCE(" + std::string(bound) + "(" + column + "), 0) FROM " + key.table + " INTO :" + variable +
           "; ";
}

std::string maximumInto(const ColumnInSql& key, const std::string& variable, const char* bound)
{
    if (key.read == MaximumRead::scan) return wholeMaximumInto(key, variable, bound);
    return searchIntoFoundMax(probeOf(key)) + variable + " = FOUND_MAX; ";
}

std::string variablesThenBegin(bool searchesAnIndex)
{
    if (!searchesAnIndex) return "BEGIN ";
    return std::string(searchVariables) + "BEGIN LEAST_KEY = -" + largestBigint + "; ";
}

}  // namespace qv::resync
