#include "resync/Refusals.h"

#include "resync/IntegerText.h"

#include <variant>

namespace qv::resync {

ValueRefused notAnInteger(const std::string& what, const std::string& value)
{
    return ValueRefused(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
}

std::string maximumOf(const PlannedEntry& entry)
{
    return "O maior valor de " + entry.qualifiedColumn();
}

std::string currentValueOf(const PlannedEntry& entry)
{
    return "O valor atual de " + entry.generator;
}

ValueRefused belowGeneratorRange(const PlannedEntry& entry, const std::string& written)
{
    return ValueRefused(maximumOf(entry) + " (" + written +
                        ") fica abaixo da faixa de um generator; o generator não foi alterado.");
}

std::int64_t integerOrRefuse(const db::Row& row, std::string_view column, const std::string& what)
{
    if (const auto* integer = std::get_if<std::int64_t>(&row.valueNamed(column))) return *integer;
    const std::string text = row.textNamed(column).value_or("");
    if (const auto integer = integerIn(text)) return *integer;
    throw notAnInteger(what, text);
}

}  // namespace qv::resync
