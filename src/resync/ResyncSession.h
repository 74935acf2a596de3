#pragma once

#include "db/Connection.h"
#include "db/StatementRunner.h"
#include "resync/RunEvents.h"
#include "resync/RunKind.h"
#include "ties/ServerRules.h"
#include "settings/DatabaseLocation.h"

#include <optional>
#include <vector>

namespace qv::resync {

class EntryRunner;

/// The installation's database and the runs over it, told to a listener.
class ResyncSession {
public:
    /// transactions: when the run's statements are committed.
    ResyncSession(RunListener& listener, db::Transactions transactions);

    /// Reads the installation's settings and connects. The listener hears
    /// connected or startFailed; returns whether it connected.
    bool start(const settings::InstallFiles& files);
    /// The same, with USUALG.ini already read.
    bool start(const settings::InstallFiles& files, const settings::DatabaseSettings& read);
    /// Plans the run of this kind and carries it out, entry by entry. Stops
    /// between entries once a stop is requested (or a stop signal arrived); a
    /// request during a run that is still going (from a pending click) does
    /// nothing and counts nothing.
    RunSummary run(const RunKind& kind);
    /// The run stops after the entry in progress, and nothing more is told.
    void requestStop() { stopRequested_ = true; }

    /// Counts the attachments to the database besides this one and tells the
    /// listener; a server that refuses to count says nothing, and stops nothing.
    void countOtherAttachments();

    db::Connection& connection() { return connection_; }
    /// Where USUALG.ini says the database lies; empty until it has been read.
    const settings::DatabaseLocation& location() const { return location_; }

private:
    bool openConnection(const settings::InstallFiles& files);
    bool stopping() const;
    /// Makes the run known and, for one that changes generators, waits its
    /// turn; what kept it from starting, told already, where it may not.
    std::optional<StartFailure> takeTurn(const RunKind& kind);
    /// What keeps a command-line run from starting, told already: a server
    /// its rules do not know, or a turn that did not come. The window's run
    /// always starts.
    std::optional<StartFailure> startRefused(const RunKind& kind);
    Plan plan(const RunKind& kind);
    /// How one entry's statements ended.
    struct EntryEnd {
        std::optional<EntryFailure> failure;
        /// The connection was lost while its change was in flight: not told
        /// yet, as it may or may not have been applied.
        bool inDoubt = false;
        Failure why;
    };
    void runEntries(const Plan& planned, RunSummary& summary);
    /// One entry: its statements, then what the listener hears.
    EntryEnd runEntry(int position, const PlannedEntry& entry, bool windowRun, EntryRunner& routine,
                      RunSummary& summary, std::optional<EntryResult> readTogether = std::nullopt);
    /// Where the entries from index on that one statement reads together end.
    std::size_t togetherUpTo(const std::vector<PlannedEntry>& entries, std::size_t index) const;
    /// lost: how the connection was lost, where it was lost while the
    /// statement was in flight.
    std::vector<std::optional<EntryResult>> readTogether(const std::vector<PlannedEntry>& entries, std::size_t index,
                                                         std::size_t end, EntryRunner& routine,
                                                         std::optional<Failure>& lost);
    /// The entries of a change in flight when the connection was lost.
    struct InDoubt {
        std::size_t first;
        std::size_t end;
        bool begun;  // told as started already (an entry alone); a shared statement's were not
    };
    /// Reads again, through one new attachment, what their generators hold,
    /// and tells each as in doubt.
    void settleDoubt(const std::vector<PlannedEntry>& entries, const InDoubt& inDoubt, RunSummary& summary,
                     const Failure& lost);

    // The most entries a statement takes together where its connection may
    // be lost while it runs: one that changes generators, or any through a
    // server.
    static constexpr std::size_t entriesPerStatement = 16;

    RunListener& listener_;
    settings::DatabaseLocation location_;
    bool folderGiven_ = false;  // DIR was read from USUALG.ini, not the window's stand-in for a missing one
    // The runner holds the connection's transactions: it is declared after the
    // connection so that it goes first.
    db::Connection connection_;
    db::StatementRunner runner_;
    db::ConnectionSettings connectionSettings_;  // to attach again after a lost connection
    ties::ServerRules rules_{3, 3};              // the server's and the database's, once the connection is open
    bool running_ = false;
    int turnTimeoutSeconds_ = 60;  // quelvarn.conf's TurnTimeout
    bool stopRequested_ = false;
};

}  // namespace qv::resync
