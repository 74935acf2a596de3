#pragma once

#include "resync/Catalogue.h"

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
};

/// Why one entry failed.
enum class EntryFailure {
    connectionLost,   // the connection is gone: every later entry fails too
    statementFailed,  // the server refused a statement (a table, column or generator is missing ...)
    valueRefused,     // the column's largest value is no integer
};

/// Where a generator stood against its column's largest value.
enum class GeneratorState { lagging, ahead, inLine };

/// What an entry did to its generator.
enum class EntryAction {
    set,   // set to its column's maximum (raised, lowered or set to where it stood)
    kept,  // left where it was: a raise-only run found it at or above the maximum
    none,  // a run that changes nothing
};

/// How a column's largest value is found.
enum class MaximumRead {
    scan,   // MAX(column): every row read
    index,  // a search down an ascending index led by the column, on the server
};

/// What one entry found and did.
struct EntryResult {
    std::optional<std::int64_t> before;  // the generator's value before; not read by the window's run
    std::int64_t maximum = 0;            // the column's largest value, 0 for none
    EntryAction action = EntryAction::none;
    std::int64_t after = 0;              // the generator's value afterwards
    /// A key column of text is ordered as text ('2' after '150'): the largest
    /// whole number among its values, where it lies above the maximum.
    std::optional<std::int64_t> largerNumber;
    MaximumRead read = MaximumRead::scan;
    /// The share of its key column type's range the generator has reached
    /// (its value over the type's largest), where the type is an exact integer;
    /// for several columns, the narrowest type's.
    std::optional<double> rangeUsed;
    /// Each tied column's largest value, in the order of the entry's columns,
    /// where the database's catalogue was read.
    std::vector<std::int64_t> columnMaxima;
    /// The statement that set the generator or, where nothing was changed,
    /// the one a run would execute; empty for the window's run.
    std::string statement;

    /// Known where the value before was read.
    std::optional<GeneratorState> state() const;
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
    int absent = 0;            // catalogue generators the database lacks, where that is no failure
    int nearRangeEnd = 0;      // generators at the warning share of their key range or above
    int atRangeEnd = 0;        // generators at the critical share or above
    bool interrupted = false;  // a stop was requested: the run ended after the entry in progress
};

/// Told what happens, in the order it happens, by the start and the run. The
/// window, the terminal and the reports each turn it into what they show.
class RunListener {
public:
    virtual ~RunListener() = default;

    virtual void startFailed(StartFailure failure, const std::string& text) = 0;
    /// server: the address, empty for this machine; folder: the database's folder as configured.
    virtual void connected(const std::string& server, const std::string& folder) = 0;
    /// total: the entries the run goes through.
    virtual void runStarted(int total) = 0;
    /// position: 1 for the first entry.
    virtual void entryStarted(int position, const CatalogueEntry& entry) = 0;
    virtual void entryFailed(const CatalogueEntry& entry, EntryFailure failure, const std::string& text) = 0;
    virtual void entryDone(const CatalogueEntry& entry, const EntryResult& result) = 0;
    /// After entryFailed or entryDone: the entry is over.
    virtual void entryFinished(const CatalogueEntry& entry) = 0;
    /// An entry the run did not try: the connection was lost before it.
    virtual void entryNotTried(int position, const CatalogueEntry& entry) = 0;
    virtual void runFinished(const RunSummary& summary) = 0;

    // Heard only where the database's own catalogue is read (the window's run never does).
    /// A catalogue generator the database does not have, where that is no failure.
    virtual void entryAbsent(int /*position*/, const CatalogueEntry& /*entry*/) {}
    /// Before runFinished: the database's generators that no rule ties to a
    /// column, and the names that no identifier can spell, left aside.
    virtual void generatorsUnmatched(const std::vector<std::string>& /*untied*/,
                                     const std::vector<std::string>& /*unquotable*/)
    {
    }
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
