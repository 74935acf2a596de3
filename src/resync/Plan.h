#pragma once

#include "ties/GeneratorList.h"
#include "ties/CatalogueSnapshot.h"
#include "resync/RunKind.h"
#include "ties/Ties.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::resync {

/// How a column's largest value is found.
enum class MaximumRead {
    scan,   // MAX(column): every row read
    index,  // a search down an ascending index led by the column, on the server
};

/// A key column as it enters SQL: its table's and its own name, each either
/// a list entry's plain name or a delimited identifier.
struct ColumnInSql {
    std::string table;
    std::string column;
    MaximumRead read = MaximumRead::scan;
};

/// A column a planned generator feeds.
struct PlannedColumn {
    ties::TiedColumn tie;                 // the names as the list or the database has them, and what ties it
    ColumnInSql sql;                      // as it enters the run's statements
    std::optional<std::int64_t> largest;  // an exact integer type's largest value
    bool holdsText = false;               // CHAR or VARCHAR: its values are ordered as text
    bool wide = false;                    // INT128: its values may lie beyond a generator's range
};

/// Why a run does, or does not do, its action to a generator.
enum class Treatment {
    actionHolds,  // the run's action is done to it (a report only tells what it would be)
    tiedOnly,     // only the database ties it, and the run changes the list's generators alone: reported
    absent,       // a list generator the database lacks, where that is no failure: reported, not read
};

/// What a run does to one generator, decided once by the planner from the
/// run's kind and what tied the generator.
enum class Handling {
    set,        // set to its columns' maximum, up or down
    raise,      // raised to it by the difference, never lowered
    tellSet,    // read only, and told as a run that sets would find it
    tellRaise,  // read only, and told what a raise would do to it
    leftAlone,  // read only: the run changes other generators (one tied only by the database, without --all)
};

/// One generator of a run: what it feeds and what the run does to it.
struct PlannedEntry {
    std::string generator;                           // as the list names it, or as the database stores it
    std::string generatorInSql;                      // the list's plain name, or a delimited identifier
    ties::TieSource source = ties::TieSource::list;  // the list, or what in the database ties it
    std::vector<PlannedColumn> columns;              // its own first
    Treatment treatment = Treatment::actionHolds;
    bool identity = false;  // an identity column's generator, set through its column
    /// Its statements may join other entries' in one: the database's catalogue
    /// shows its generator and each of its columns, an exact integer of a
    /// table, and what the run does to it needs no statement of its own (an
    /// identity column is set through its table). Any other entry runs alone,
    /// so that its failure is its own.
    bool readsTogether = false;
    /// What tied it is certain, so a run may set it down as well as up; a
    /// guess may only raise it.
    bool mayLower = true;
    /// Why it is a guess: the uses of it, or of its values, that no reading
    /// proves harmless.
    std::vector<ties::TieDoubt> doubts{};
    /// Read and raised by plain queries, no PSQL block: a database of SQL
    /// dialect 1 refuses a block that declares a BIGINT.
    bool plainQueries = false;
    /// The step to the generator's next value.
    std::int64_t increment = 1;
    /// Its keys are numbered downward (a negative step): its columns' smallest
    /// value is its bound, and a run only ever moves it down past it.
    bool downward = false;
    Handling handling = Handling::tellSet;

    const std::string& table() const { return columns.front().tie.table; }
    const std::string& column() const { return columns.front().tie.column; }
    /// Its own column as TABLE.COLUMN, each name as Firebird writes it.
    std::string qualifiedColumn() const;
    /// The narrowest exact integer type's largest value among its columns.
    std::optional<std::int64_t> largest() const;
    /// Whether a column may hold values beyond a generator's range: its
    /// maximum is read, and checked, before anything is changed.
    bool hasWideColumn() const;
    /// Whether the run changes it.
    bool changed() const { return handling == Handling::set || handling == Handling::raise; }
    /// Whether what the run does or tells of it only raises: a raise, or a guess.
    bool onlyRaised() const { return handling == Handling::raise || handling == Handling::tellRaise; }
};

/// A run's generators in the order it handles them, and what it leaves aside.
struct Plan {
    std::vector<PlannedEntry> entries;
    std::vector<std::string> untied;      // the database's generators no rule ties
    std::vector<std::string> unquotable;  // names no identifier can spell, left aside
    bool tiesRead = false;                // the database's own catalogue was read
    /// The window's run: each entry by the window's two statements, and
    /// every entry tried even once the connection is lost.
    bool windowRun = false;
    bool listsSchema = true;  // most of the list's tables are in the database
};

/// The window's run: the list's entries by their plain names, nothing else.
Plan planWindowRun(std::span<const ties::ListEntry> list);

/// A command-line run: the list's entries, each over every column the
/// database ties to its generator, then the generators only the database
/// ties, by name; their columns' types and indices as the snapshot says.
Plan planRun(std::span<const ties::ListEntry> list, const ties::CatalogueSnapshot& snapshot, const RunKind& kind);

}  // namespace qv::resync
