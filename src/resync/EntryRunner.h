#pragma once

#include "resync/RunEvents.h"
#include "ties/ServerRules.h"
#include "resync/EntryOutcome.h"

#include <optional>
#include <span>
#include <vector>

namespace qv::db {
class StatementRunner;
}

namespace qv::resync {

/// Runs one planned generator's statements: brings it into line as the plan
/// says, or reads it, and gives what the statements returned, judged.
/// Failures of the database arrive as db::DbError, a value that is no
/// integer as ValueRefused.
class EntryRunner {
public:
    /// rules: the server's and the database's; no generator is set to a
    /// value it cannot hand out to the database's programs.
    EntryRunner(db::StatementRunner& runner, ties::ServerRules rules) : runner_(runner), rules_(rules) {}

    /// The window's two statements: the maximum read as text and, once it
    /// proves an integer, passed on into the setting statement.
    void setAsTheWindowDoes(const PlannedEntry& entry);
    /// Reads the generator's value and its columns' maxima, and does what the
    /// plan says to it.
    EntryResult readAndAct(const PlannedEntry& entry);
    /// The same for entries that read together, in one statement: a result
    /// for each, in their order, or nothing for one whose own part failed
    /// (run it alone to learn why).
    std::vector<std::optional<EntryResult>> readAndActTogether(std::span<const PlannedEntry* const> entries);

private:
    /// What the run executes, or would, for the entry alone: the raise, or the setting statement.
    std::string statementFor(const PlannedEntry& entry, std::int64_t maximum) const;
    std::string settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const;
    EntryResult readThenAct(const PlannedEntry& entry, EntryResult read);
    EntryResult readTextKey(const PlannedEntry& entry);
    EntryOutcome readOnly(const EntryStatement& statement);
    EntryOutcome change(const EntryStatement& statement);

    /// Refuses to restart an identity column while others are attached.
    void checkAloneForRestart(const PlannedEntry& entry);
    /// Refuses a maximum beyond what the database's programs receive (INTEGER on dialect 1).
    void checkDialectCarries(const PlannedEntry& entry, std::int64_t maximum) const;

    db::StatementRunner& runner_;
    ties::ServerRules rules_;
};

}  // namespace qv::resync
