#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::db {
class StatementRunner;
}

#include "ties/FieldTypes.h"
#include "ties/ServerRules.h"

namespace qv::ties {

/// An exact integer column of a table (not of a view), as the database's
/// catalogue describes it.
struct IntegerColumn {
    std::string table;
    std::string column;
    std::int64_t largest = 0;          // the type's largest value, at most a generator's
    bool leadsAscendingIndex = false;  // the first segment of an active ascending index
    bool singleColumnKey = false;      // the table's whole primary or unique key (where read)
    std::string identityGenerator;     // an identity column's generator; empty otherwise
    bool primaryKey = false;           // the table's whole primary key (where read)
    bool wide = false;                 // INT128: its values may lie beyond a generator's range
    /// A persistent table's: a temporary or external table's rows prove no
    /// largest key.
    bool provesMaximum = true;
};

/// A trigger, of a table or of the database, with what it depends on.
struct TriggerFacts {
    std::string table;                  // empty for a database trigger
    int type = 0;                       // RDB$TRIGGER_TYPE
    std::optional<std::string> source;  // whole; nothing where the source is not stored
    std::set<std::string> generators;   // the generators it depends on
    std::set<std::string> columns;      // its table's columns it depends on
    std::string name{};
};

/// What kind of stored routine a source is.
enum class RoutineKind { procedure, function, packageBody };

/// A stored procedure, a stored function or a package body, with its source.
struct RoutineFacts {
    RoutineKind kind = RoutineKind::procedure;
    std::string name;                   // a package's for its body
    std::optional<std::string> source;  // whole; nothing where the source is not stored
    std::set<std::string> outputs;      // its output parameters (a package's: all its procedures')
};

/// One reading of what the database's catalogue says about generators and
/// the columns they may feed, by the names it stores.
struct CatalogueSnapshot {
    std::set<std::string> userGenerators;            // neither system nor identity generators
    std::map<std::string, std::int64_t> increments;  // each generator's increment, identity ones included
    std::vector<IntegerColumn> integerColumns;
    std::set<std::pair<std::string, std::string>> textColumns;  // (table, column) of CHAR and VARCHAR
    std::vector<TriggerFacts> triggers;
    std::vector<RoutineFacts> routines;
    /// Each generator's users by kind and name: (RDB$DEPENDENT_TYPE, name).
    std::map<std::string, std::set<std::pair<int, std::string>>> users;
    std::set<std::string> usedGenerators;  // the generators anything stored in the database depends on
    /// Dialect 1: the generators whose plain name the server's parser takes
    /// for a reserved word (USER, ORDER), which no statement can write there.
    std::set<std::string> namedLikeKeywords;
    ServerRules rules{3, 3};  // the server's and the database's, by which it was read

    const IntegerColumn* integerColumn(const std::string& table, const std::string& column) const;
    bool holdsText(const std::string& table, const std::string& column) const;
    /// Whether the table has the column, an exact integer or text.
    bool hasColumn(const std::string& table, const std::string& column) const;
    /// Whether the table has a key column of an exact integer or of text.
    bool hasTable(const std::string& table) const;
    /// The table's primary key, where it is one exact integer column.
    const IntegerColumn* integerPrimaryKey(const std::string& table) const;
};

/// Reads the snapshot, in the run's reading transaction, all but the tables'
/// single-column keys, by the rules of the server at hand.
CatalogueSnapshot readCatalogueSnapshot(db::StatementRunner& runner, const ServerRules& rules);
/// Adds which integer columns are their table's single-column primary or
/// unique key, for the rules that need it.
void readSingleColumnKeys(db::StatementRunner& runner, CatalogueSnapshot& snapshot);

/// The largest value a key column's exact integer type holds (SMALLINT,
/// INTEGER, BIGINT; NUMERIC and DECIMAL by their precision), at most
/// BIGINT's, a generator's own range (INT128 is measured against it);
/// nothing for another type.
std::optional<std::int64_t> largestOfType(int fieldType, int precision);

}  // namespace qv::ties
