#pragma once

#include "resync/EntryOutcome.h"
#include "resync/Plan.h"

#include <cstdint>
#include <string>

namespace qv::resync {

/// Reads the generator's value and its columns' largest value (0 for none),
/// without moving the generator. A column wider than a generator gives its
/// largest value as digits; one beyond BIGINT is kept as them.
EntryStatement currentAndMaximum(const PlannedEntry& entry);
/// Raises the generator to its columns' largest value, never lowering it:
/// reads both and adds the difference, when positive, in one statement, so
/// that values handed out meanwhile by others are neither lost nor repeated.
/// By plain queries it cannot tell the value before.
EntryStatement raising(const PlannedEntry& entry);
/// Raises the generator to a value already read, never lowering it, in the
/// statement that reads it.
EntryStatement raisingTo(const PlannedEntry& entry, std::int64_t maximum);

/// What the generator holds now, without moving it.
DecodedStatement<db::Row, std::int64_t> generatorValue(const PlannedEntry& entry);

/// Sets an identity column's generator through its column: RESTART WITH the value given.
std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue);

}  // namespace qv::resync
