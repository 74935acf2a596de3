#pragma once

#include "resync/Failure.h"
#include "resync/Plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::resync {

/// What kept the program from connecting.
enum class StartFailure {
    settingsFile,  // USUALG.ini is not there
    passwordFile,  // quelvarn.conf may not be used
    connection,    // the database could not be opened
    turn,          // an earlier run of ours stayed on the database past the wait
};

/// Why one entry failed.
enum class EntryFailure {
    connectionLost,   // the connection is gone: every later entry fails too
    statementFailed,  // the server refused a statement (a table, column or generator is missing ...)
    valueRefused,     // the column's largest value is no integer
};

/// Why an entry failed: the kind of failure, its cause, and the statement
/// that failed or went unanswered, where one was sent.
struct EntryFailed {
    EntryFailure failure = EntryFailure::statementFailed;
    Failure why;
    std::string statement;
};

/// Where a generator stood against its column's largest value.
enum class GeneratorState { lagging, ahead, inLine };

/// What an entry did to its generator, or would do.
enum class EntryAction {
    set,         // set to its column's maximum (raised, lowered or set to where it stood)
    kept,        // left where it was: a raise found it at or above the maximum
    tiedOnly,    // left alone by a run that changes: only the database ties it
    reported,    // a report of a run that sets: nothing changed
    wouldRaise,  // a report of a run that raises: it would be raised to the maximum
    wouldLower,  // the same, numbered downward: it would be lowered to the minimum
    wouldKeep,   // a report of a run that raises: it would be left where it is
};

/// How much of its key column type's range a generator has used, against
/// the shares from which that is worth a warning, and critical.
enum class RangeVerdict { clear, warning, critical };

/// Something an entry's reading found that the administrator should know.
enum class FindingKind {
    textKeyOrder,     // a text key's largest whole number is not its largest value in text order
    sharedGenerator,  // a list generator that also numbers another table's column, with a larger maximum
    rangeWarning,
    rangeCritical,
    beyondGeneratorRange,  // a column's largest value lies beyond BIGINT: no generator can follow it
};
struct Finding {
    FindingKind kind;
    std::size_t column = 0;  // sharedGenerator: the other column's place among the entry's

    bool operator==(const Finding&) const = default;
};

/// How far a generator lags behind its columns' largest value: 0 where it
/// does not lag; exact between any two BIGINTs, and against a largest value
/// beyond BIGINT's range as near as a double comes.
struct Lag {
    std::uint64_t exact = 0;
    std::optional<double> beyondRange;

    /// In whole decimal digits.
    std::string text() const;
    /// Whether it lags further than the other.
    bool exceeds(const Lag& other) const
    {
        if (!beyondRange && !other.beyondRange) return exact > other.exact;
        return beyondRange.value_or(static_cast<double>(exact)) >
               other.beyondRange.value_or(static_cast<double>(other.exact));
    }
};

/// What one entry of a command-line run found and did.
struct EntryResult {
    std::int64_t before = 0;   // the generator's value before
    std::int64_t maximum = 0;  // its columns' largest value, 0 for none; BIGINT's largest when beyond it
    /// A column's largest value beyond BIGINT, as its digits: the generator
    /// cannot follow it and is left alone.
    std::optional<std::string> maximumBeyondRange;
    GeneratorState state = GeneratorState::inLine;
    Lag lag;
    /// It lags, or nears or passes its range's end: what a quiet check still says.
    bool needsAttention = false;
    EntryAction action = EntryAction::reported;
    std::int64_t after = 0;  // the generator's value afterwards
    /// A key column of text is ordered as text ('2' after '150'); the
    /// maximum is then its largest whole number, and this its largest value in
    /// text order, where the two differ.
    std::optional<std::string> textOrderMaximum;
    MaximumRead read = MaximumRead::scan;
    /// The share of its key column type's range the generator has reached
    /// (its value over the type's largest), where the type is an exact integer;
    /// for several columns, the narrowest type's.
    std::optional<double> rangeUsed;
    RangeVerdict range = RangeVerdict::clear;
    /// Each column's largest value, in the order of the entry's columns.
    std::vector<std::int64_t> columnMaxima;
    /// The statement that set the generator or, where nothing was changed,
    /// the one a run would execute.
    std::string statement;
    std::vector<Finding> findings;
};

/// What a run did, counted by the run.
struct RunSummary {
    int handled = 0;  // entries handled, failed or not
    int lagging = 0;
    int ahead = 0;
    int inLine = 0;
    int failed = 0;
    int raised = 0;
    int lowered = 0;
    int notTried = 0;          // entries after a lost connection, when the run stops there
    int inDoubt = 0;           // entries of a change in flight when the connection was lost
    int absent = 0;            // list generators the database lacks, where that is no failure
    int nearRangeEnd = 0;      // generators at the warning share of their key range or above
    int atRangeEnd = 0;        // generators at the critical share or above
    int untied = 0;            // the database's generators no rule ties to a column: not checked
    bool listsSchema = true;   // most of the list's tables are in the database
    bool interrupted = false;  // a stop was requested: the run ended after the entry in progress
    /// The run could not begin (its catalogue unread, its turn not come):
    /// nothing was changed.
    std::optional<StartFailure> notStarted;
};

/// Told what happens, in the order it happens, by the start and the run. The
/// window, the terminal and the command line's record each turn it into what
/// they show.
class RunListener {
public:
    virtual ~RunListener() = default;

    virtual void startFailed(StartFailure failure, const Failure& why) = 0;
    /// server: the address, empty for this machine; folder: the database's folder as configured.
    virtual void connected(const std::string& server, const std::string& folder) = 0;
    /// total: the entries the run goes through.
    virtual void runStarted(int total) = 0;
    /// position: 1 for the first entry.
    virtual void entryStarted(int position, const PlannedEntry& entry) = 0;
    virtual void entryFailed(const PlannedEntry& entry, const EntryFailed& failed) = 0;
    /// After entryFailed or entryDone: the entry is over.
    virtual void entryFinished(const PlannedEntry& entry) = 0;
    virtual void runFinished(const RunSummary& summary) = 0;

    // Heard from a command-line run only: the window's run sets each
    // generator and is told of failures alone.
    /// What an entry found and did.
    virtual void entryDone(const PlannedEntry& /*entry*/, const EntryResult& /*result*/) {}
    /// An entry the run did not try: the connection was lost before it.
    virtual void entryNotTried(int /*position*/, const PlannedEntry& /*entry*/) {}
    /// An entry of the statement that changes generators and was in flight
    /// when the connection was lost: the server may have applied it before its
    /// answer was lost. held: what the generator holds, read again through a
    /// new attachment; nothing where it could not be read.
    virtual void entryInDoubt(int /*position*/, const PlannedEntry& /*entry*/, std::optional<std::int64_t> /*held*/) {}
    /// After the entries in doubt, told once: from position on, count of them,
    /// unread of which could not be read again; why: how the connection was lost.
    virtual void connectionLostInFlight(int /*position*/, int /*count*/, int /*unread*/, const Failure& /*why*/) {}
    /// The run ended at a failure nothing foresaw, after handled entries;
    /// what it did before is told as it was.
    virtual void runBroken(int /*handled*/, const Failure& /*why*/) {}
    /// A list generator the database does not have, where that is no failure.
    virtual void entryAbsent(int /*position*/, const PlannedEntry& /*entry*/) {}
    /// Before runFinished: the database's generators that no rule ties to a
    /// column, and the names that no identifier can spell, left aside.
    virtual void generatorsUnmatched(const std::vector<std::string>& /*untied*/,
                                     const std::vector<std::string>& /*unquotable*/)
    {
    }
    /// Attachments to the database besides the program's own, counted before
    /// a run that changes generators through a server.
    virtual void otherAttachmentsCounted(int /*count*/) {}
    /// A run that changes generators waits, up to seconds, while an earlier
    /// one of ours (that attachment, of that program) is on the database.
    virtual void waitingForTurn(std::int64_t /*attachment*/, const std::string& /*program*/, int /*seconds*/) {}
};

/// A share of a key range from which a generator nears its column's end, and
/// one from which inserts are about to fail.
inline constexpr double rangeWarningShare = 0.85;
inline constexpr double rangeCriticalShare = 0.95;

/// The text that reports an entry's failure, the same on every front end.
std::string entryFailureText(const std::string& generator, const std::string& failureText);

/// A text with each carriage return (alone or before a line feed) as a line feed.
std::string withLineBreaks(std::string text);

}  // namespace qv::resync
