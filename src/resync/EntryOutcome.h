#pragma once

#include "db/StatementRunner.h"
#include "resync/Plan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::resync {

/// What a statement returned for one entry, read by column name.
struct EntryOutcome {
    /// The generator's value as read; nothing where the statement cannot
    /// tell it (a plain query that raises: it is read beforehand).
    std::optional<std::int64_t> before;
    std::int64_t maximum = 0;                // its columns' largest value, 0 for none; BIGINT's largest when beyond it
    std::vector<std::int64_t> columnMaxima;  // each column's, in the entry's order
    std::optional<std::string> maximumBeyondRange;  // the digits of a largest value no generator can follow
    std::optional<std::int64_t> after;  // the value the statement left the generator at, where it changed it
};

/// A statement and the function that reads what it returned, by column
/// name. The function refers to the entries it was made for: it is called
/// while they live.
template <class Returned, class Outcome>
struct DecodedStatement {
    std::string sql;
    std::function<Outcome(const Returned&)> decode;
};
/// A statement for one entry, of one row.
using EntryStatement = DecodedStatement<db::Row, EntryOutcome>;
/// A statement for several entries, a row each: an outcome for each, in
/// their order, or nothing for one whose own part failed.
using SharedStatement = DecodedStatement<std::vector<db::Row>, std::vector<std::optional<EntryOutcome>>>;

/// Where an entry has several columns, the name under which a statement
/// returns the largest value of the one at place (from 0): MAXIMUM_1 ….
std::string eachMaximumColumn(std::size_t place);
/// Those columns as a block declares what it returns, after the others;
/// none for a single column.
std::string eachMaximum(std::size_t columns);
/// Each column's largest value: KEY_MAXIMUM with one column, MAXIMUM_1 … with several.
std::vector<std::int64_t> columnMaximaIn(const db::Row& row, const PlannedEntry& entry, std::int64_t keyMaximum);

}  // namespace qv::resync
