#pragma once

#include "resync/ServerRules.h"
#include "resync/RunEvents.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace qv::db {
class Row;
class StatementRunner;
}

namespace qv::resync {

/// A value read is no integer: it must not become part of a statement.
class ValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Brings one planned generator into line, or reads it: the statements of
/// one entry. Failures of the database arrive as db::DbError, a value that is
/// no integer as ValueRefused.
class EntryRoutine {
public:
    /// sqlDialect: the database's; on one of dialect 1 no value a generator
    /// cannot hand out to its programs as an INTEGER is set.
    EntryRoutine(db::StatementRunner& runner, ServerRules rules, int sqlDialect)
        : runner_(runner), rules_(rules), sqlDialect_(sqlDialect)
    {
    }

    /// The window's two statements: the maximum read as text and, once it
    /// proves an integer, passed on into the setting statement.
    void setAsTheWindowDoes(const PlannedEntry& entry);
    /// Reads the generator's value and its columns' maxima, and does what the
    /// plan says to it.
    EntryResult readAndAct(const PlannedEntry& entry);
    /// The same for entries that read together, in one statement: a result
    /// for each, in their order, or nothing for one whose own part failed
    /// (nothing of it took effect; run it alone to learn why).
    std::vector<std::optional<EntryResult>> readAndActTogether(std::span<const PlannedEntry* const> entries);

private:
    std::string statementFor(const PlannedEntry& entry, std::int64_t maximum) const;
    std::string settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const;
    /// What follows from the values read: the action's name, the findings and verdicts.
    void complete(const PlannedEntry& entry, EntryResult& result);
    EntryResult readThenAct(const PlannedEntry& entry);
    void readTextMaximum(const PlannedEntry& entry, const db::Row& row, EntryResult& result);
    static void readWideMaxima(const PlannedEntry& entry, const db::Row& row, EntryResult& result);

    /// Refuses, on a database of dialect 1, a maximum beyond INTEGER.
    void checkDialectCarries(const PlannedEntry& entry, std::int64_t maximum) const;

    db::StatementRunner& runner_;
    ServerRules rules_;
    int sqlDialect_;
};

}  // namespace qv::resync
