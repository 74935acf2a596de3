#pragma once

#include "db/Connection.h"
#include "db/StatementRunner.h"
#include "resync/Catalogue.h"
#include "resync/RunEvents.h"
#include "resync/Statements.h"
#include "resync/Ties.h"
#include "settings/DatabaseLocation.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace qv::resync {

/// How a run sets a generator it has read.
enum class SetPolicy {
    always,     // to its column's maximum, up or down
    raiseOnly,  // only up, by the difference, safe while others draw values
};

struct RunOptions {
    SetPolicy policy = SetPolicy::always;
    /// Sets the generators; otherwise only reports (and the statement that would set each).
    bool changes = true;
    /// Also read each generator's value before (the window's run does not).
    bool readsCurrentValue = false;
    /// A lost connection ends the run at that entry; the rest are not tried
    /// (the window's run tries, and reports, every one).
    bool stopsWhenConnectionLost = false;
    /// Reads the database's own catalogue: after the list's entries come the
    /// generators that its triggers and identity columns tie to a column, and
    /// a list entry's generator is read over every column tied to it.
    bool readsDatabaseTies = false;
    /// The policy holds for the tied generators too (otherwise they are only
    /// reported), and a list generator that the database lacks is absent, no
    /// failure.
    bool changesEveryTied = false;

    /// The window's run: the two statements per entry.
    static RunOptions window() { return {SetPolicy::always, true, false, false, false, false}; }
};

/// The installation's database and the run over it, told to a listener.
class ResyncSession {
public:
    /// transactions: when the run's statements are committed.
    ResyncSession(RunListener& listener, db::Transactions transactions);

    /// Reads the installation's settings and connects. The listener hears
    /// connected or startFailed; returns whether it connected.
    bool start(const settings::InstallFiles& files);
    /// Every catalogue entry in order. Stops between entries once a stop is
    /// requested (or a stop signal arrived); a request during a run that is
    /// still going (from a pending click) does nothing and counts nothing.
    RunSummary run(const RunOptions& options);
    /// The run stops after the entry in progress, and nothing more is told.
    void requestStop() { stopRequested_ = true; }

    /// Attachments to the database besides this one.
    int otherAttachments();

    db::Connection& connection() { return connection_; }
    /// Where USUALG.ini says the database lies; empty until it has been read.
    const settings::DatabaseLocation& location() const { return location_; }

private:
    bool openConnection(const settings::InstallFiles& files);
    bool stopping() const;
    struct EntryOutcome {
        std::optional<EntryResult> result;    // nothing when it failed
        std::optional<EntryFailure> failure;  // why it failed
    };
    /// One entry of a run, as its statements need it.
    struct PlannedEntry {
        CatalogueEntry entry;
        GeneratorReading reading;
        bool changes = true;    // the run's policy holds for it; otherwise it is only reported
        bool identity = false;  // an identity column's generator, set through its column
        bool absent = false;    // a list generator the database lacks
        std::optional<std::int64_t> largest;  // the narrowest key type's largest value
    };
    struct Plan {
        std::vector<PlannedEntry> entries;
        std::vector<std::string> untied;      // the database's generators no rule ties
        std::vector<std::string> unquotable;  // names left aside
        bool tiesRead = false;
    };
    Plan plan(const RunOptions& options);
    void addTiedGenerators(Plan& plan, const CatalogueFacts& facts,
                           const std::map<std::string, std::vector<TiedColumn>>& ties,
                           const std::set<std::string>& listed, const RunOptions& options);
    PlannedEntry plannedFromList(const CatalogueEntry& entry, const RunOptions& options);
    static bool addColumn(PlannedEntry& planned, const TiedColumn& column, const CatalogueFacts& facts);
    EntryOutcome runEntry(int position, const PlannedEntry& planned, const RunOptions& options);
    EntryResult resync(const PlannedEntry& planned, const RunOptions& options);
    EntryResult resyncAsTheWindowDoes(const CatalogueEntry& entry);
    std::string settingStatementFor(const PlannedEntry& planned, std::int64_t maximum) const;
    std::optional<std::int64_t> largerNumberIn(const CatalogueEntry& entry, std::int64_t maximum);
    MaximumRead maximumReadFor(const CatalogueEntry& entry);
    /// What the database's catalogue says of the key columns; read once, by
    /// the first run that reads values.
    struct KeyColumns {
        std::map<std::string, std::int64_t> largest;  // exact integers: the type's largest value
        std::set<std::string> text;                   // CHAR and VARCHAR
        std::set<std::string> indexed;                // exact integers that lead an active ascending index
    };
    const KeyColumns& keyColumns();

    RunListener& listener_;
    settings::DatabaseLocation location_;
    // The runner holds the connection's transactions: it is declared after the
    // connection so that it goes first.
    db::Connection connection_;
    db::StatementRunner runner_;
    std::optional<KeyColumns> keyColumns_;
    int engineMajorVersion_ = 0;  // known once the database's catalogue has been read
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace qv::resync
