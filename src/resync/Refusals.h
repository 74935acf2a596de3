#pragma once

#include "db/StatementRunner.h"
#include "resync/Plan.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::resync {

/// A value a statement returned is no integer: it must not become part of a
/// statement, and the generator is left alone.
class ValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// The refusal of a value that is no integer; what: whose value it is.
ValueRefused notAnInteger(const std::string& what, const std::string& value);
/// Whose value a key column's largest value is, as a refusal names it.
std::string maximumOf(const PlannedEntry& entry);
/// Whose value the generator's is, as a refusal names it.
std::string currentValueOf(const PlannedEntry& entry);
/// The refusal of a column's largest value written below any value a
/// generator holds.
ValueRefused belowGeneratorRange(const PlannedEntry& entry, const std::string& written);

/// The named column as an integer: an exact integer as it came, a text (a
/// CHAR key's maximum, or the '0' of a CASE) once it proves one. Anything
/// else is refused; what: whose value it is.
std::int64_t integerOrRefuse(const db::Row& row, std::string_view column, const std::string& what);

}  // namespace qv::resync
