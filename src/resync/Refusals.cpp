/*
 * Builds the refusals for database values that cannot be used as 64-bit integers, and does the
 * conversion that throws them. maximumOf and currentValueOf leave the value empty, so a caller can
 * say whose value it is before reading it; notAnInteger fills in the text once it has failed.
 */
#include "resync/Refusals.h"

#include "resync/IntegerText.h"

#include <variant>

namespace qv::resync {

ValueRefusal maximumOf(const PlannedEntry& entry)
{
    return {ValueProblem::notAnInteger, ValueOwner::columnMaximum, entry.qualifiedColumn(), entry.generator, {}, 0};
}

ValueRefusal currentValueOf(const PlannedEntry& entry)
{
    return {ValueProblem::notAnInteger, ValueOwner::generatorValue, entry.qualifiedColumn(), entry.generator, {}, 0};
}

ValueRefused refused(const PlannedEntry& entry, ValueProblem problem, ValueOwner owner, std::string value,
                     std::int64_t bound)
{
    return ValueRefused({problem, owner, entry.qualifiedColumn(), entry.generator, std::move(value), bound});
}

ValueRefused notAnInteger(ValueRefusal whose, const std::string& value)
{
    whose.value = value;
    return ValueRefused(std::move(whose));
}

ValueRefused belowGeneratorRange(const PlannedEntry& entry, const std::string& written)
{
    return refused(entry, ValueProblem::belowGeneratorRange, ValueOwner::columnMaximum, written);
}

std::int64_t integerOrRefuse(const db::Row& row, std::string_view column, const ValueRefusal& whose)
{
    if (const auto* integer = std::get_if<std::int64_t>(&row.valueNamed(column))) return *integer;
    // A column that yields no text is tried as an empty string, and a refusal then carries that
    // empty value.
    const std::string text = row.textNamed(column).value_or("");
    if (const auto integer = integerIn(text)) return *integer;
    throw notAnInteger(whose, text);
}

}  // namespace qv::resync
