#pragma once

#include "resync/EngineRules.h"
#include "resync/RunEvents.h"

#include <stdexcept>

namespace qv::db {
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
    EntryRoutine(db::StatementRunner& runner, EngineRules rules) : runner_(runner), rules_(rules) {}

    /// The window's two statements: the maximum read as text and, once it
    /// proves an integer, passed on into the setting statement.
    void setAsTheWindowDoes(const PlannedEntry& entry);
    /// Reads the generator's value and its columns' maxima, and does what the
    /// run's kind does to it.
    EntryResult readAndAct(const PlannedEntry& entry, const RunKind& kind);

private:
    std::string settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const;
    std::optional<std::int64_t> largerNumberIn(const PlannedColumn& column, std::int64_t maximum);

    db::StatementRunner& runner_;
    EngineRules rules_;
};

}  // namespace qv::resync
