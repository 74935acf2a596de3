#pragma once

#include <span>
#include <string>

namespace qv::resync {

/// One generator and the column it numbers.
struct CatalogueEntry {
    std::string generator;
    std::string qualifiedColumn;  // TABLE.COLUMN
    std::string table;
};

/// The generators a run resynchronises, in the order it handles them.
std::span<const CatalogueEntry> generatorCatalogue();

/// The run's total: the bar's maximum and the counter's "/73". It is fixed on
/// its own, one less than the catalogue's 74 entries.
inline constexpr int runTotal = 73;

}  // namespace qv::resync
