#pragma once

#include "resync/Catalogue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::db {
class StatementRunner;
}

namespace qv::resync {

/// An exact integer column of a table (not of a view), as the database's
/// catalogue describes it.
struct IntegerColumn {
    std::string table;
    std::string column;
    std::int64_t largest = 0;          // the type's largest value
    bool leadsAscendingIndex = false;  // the first segment of an active ascending index
    bool singleColumnKey = false;      // the table's whole primary or unique key
    std::string identityGenerator;     // an identity column's generator; empty otherwise
};

/// A trigger of a table, with what it depends on.
struct TriggerFacts {
    std::string table;
    int type = 0;                       // RDB$TRIGGER_TYPE
    std::optional<std::string> source;  // nothing where the source is not stored
    std::set<std::string> generators;   // the generators it depends on
    std::set<std::string> columns;      // its table's columns it depends on
};

/// What the database's catalogue says about generators and the columns they may feed.
struct CatalogueFacts {
    std::set<std::string> userGenerators;  // neither system nor identity generators
    std::vector<IntegerColumn> integerColumns;
    std::vector<TriggerFacts> triggers;
    std::string engineVersion;  // "3.0.11"

    const IntegerColumn* integerColumn(const std::string& table, const std::string& column) const;
};

/// Reads the facts, in the run's reading transaction.
CatalogueFacts readCatalogueFacts(db::StatementRunner& runner);

/// Whether a trigger of this type fires before an insert (alone or among the
/// actions of a multi-action trigger).
bool firesBeforeInsert(int triggerType);

/// Every column each generator feeds, by the triggers and the identity
/// columns; a generator no rule ties is absent. A trigger whose source is
/// stored ties the one exact integer column it assigns from the generator;
/// one whose source is not stored ties a column only where its dependencies
/// name exactly one exact integer column of its table and that column is the
/// table's single-column primary or unique key.
std::map<std::string, std::vector<TiedColumn>> tiesIn(const CatalogueFacts& facts);

/// A name as a delimited identifier, any inner double quote doubled; nothing
/// for an empty name or one with a control character (a line break, a tab),
/// which no report line or script comment could carry safely.
std::optional<std::string> delimited(const std::string& name);

}  // namespace qv::resync
