#pragma once

#include <span>
#include <string>

namespace qv::ties {

/// What says that a generator feeds a column.
enum class TieSource {
    list,       // the program's own list
    trigger,    // a trigger whose source stores a value drawn from it in the column
    identity,   // the column's own generator
    procedure,  // a stored procedure whose source stores a value drawn from it in the column
    name,       // a guess: nothing uses the generator, and its name names one table's integer key
};

/// A column a generator feeds, by the names the database stores.
struct TiedColumn {
    std::string table;
    std::string column;
    TieSource source = TieSource::list;

    bool operator==(const TiedColumn&) const = default;
};

/// One generator of the program's list and the column it numbers.
struct ListEntry {
    std::string generator;
    std::string qualifiedColumn;  // TABLE.COLUMN
    std::string table;

    /// The column's name without its table.
    std::string column() const { return qualifiedColumn.substr(table.size() + 1); }
};

/// The generators a run resynchronises, in the order it handles them.
std::span<const ListEntry> generatorList();

/// The run's total: the bar's maximum and the counter's "/73". It is fixed on
/// its own, one less than the list's 74 entries.
inline constexpr int runTotal = 73;

}  // namespace qv::ties
