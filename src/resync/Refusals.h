#pragma once

#include "db/StatementRunner.h"
#include "resync/Failure.h"
#include "resync/Plan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::resync {

/// An entry's key column's largest value, as a refusal names it.
ValueRefusal maximumOf(const PlannedEntry& entry);
/// An entry's generator's current value, as a refusal names it.
ValueRefusal currentValueOf(const PlannedEntry& entry);
/// The refusal of a value that is no integer; whose: whose value it is.
ValueRefused notAnInteger(ValueRefusal whose, const std::string& value);
/// The refusal of a value of an entry's, or of the change it asks for.
ValueRefused refused(const PlannedEntry& entry, ValueProblem problem, ValueOwner owner, std::string value,
                     std::int64_t bound = 0);
/// The refusal of a column's largest value written below any value a
/// generator holds.
ValueRefused belowGeneratorRange(const PlannedEntry& entry, const std::string& written);

/// The named column as an integer: an exact integer as it came, a text (a
/// CHAR key's maximum, or the '0' of a CASE) once it proves one. Anything
/// else is refused; whose: whose value it is.
std::int64_t integerOrRefuse(const db::Row& row, std::string_view column, const ValueRefusal& whose);

}  // namespace qv::resync
