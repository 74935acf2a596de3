#include "resync/ResyncSession.h"

#include "db/DbError.h"
#include "ties/GeneratorList.h"
#include "resync/EntryRunner.h"
#include "resync/AttachmentStatements.h"
#include "resync/EntryStatements.h"
#include "resync/Refusals.h"
#include "resync/StopSignals.h"
#include "ties/Ties.h"
#include "resync/Verdicts.h"
#include "settings/ProgramSettings.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qv::resync {
namespace {

// How often a waiting run looks whether its turn has come.
constexpr std::chrono::milliseconds turnPoll{250};

// The installation's own words, as the window has always shown them.
constexpr const char* missingSettingsMessage = "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";

}  // namespace

ResyncSession::ResyncSession(RunListener& listener, db::Transactions transactions)
    : listener_(listener), runner_(connection_, transactions)
{
}

bool ResyncSession::start(const settings::InstallFiles& files)
{
    return start(files, settings::readDatabaseSettings(files));
}

bool ResyncSession::start(const settings::InstallFiles& files, const settings::DatabaseSettings& read)
{
    if (read.missing == settings::MissingSetting::file) {
        listener_.startFailed(StartFailure::settingsFile, {std::monostate{}, missingSettingsMessage});
        return false;
    }
    location_ = read.location;
    folderGiven_ = read.missing == settings::MissingSetting::none;
    return openConnection(files);
}

bool ResyncSession::openConnection(const settings::InstallFiles& files)
{
    try {
        const settings::ProgramSettings program = settings::readProgramSettings(files.passwordFile);
        connectionSettings_ = {location_.server,
                               settings::databasePath(location_, files),
                               folderGiven_ ? location_.folder : std::string(),
                               "SYSDBA",
                               db::Password(program.databasePassword),
                               program.connectTimeoutSeconds,
                               program.lockTimeoutSeconds,
                               program.answerTimeoutSeconds};
        turnTimeoutSeconds_ = program.turnTimeoutSeconds;
        connection_.open(connectionSettings_);
    } catch (const settings::PasswordFileRefused& refusal) {
        listener_.startFailed(StartFailure::passwordFile, failureOf(refusal));
        return false;
    } catch (const std::exception& failure) {
        listener_.startFailed(StartFailure::connection, failureOf(failure));
        return false;
    }
    rules_ = ties::ServerRules(connection_.serverMajorVersion(), connection_.sqlDialect());
    listener_.connected(location_.server, location_.folder);
    return true;
}

std::optional<StartFailure> ResyncSession::startRefused(const RunKind& kind)
{
    if (kind.isWindow()) return std::nullopt;
    if (!rules_.knowsServer()) {
        listener_.startFailed(StartFailure::connection, {UnknownServer{connection_.serverMajorVersion()}, {}});
        return StartFailure::connection;
    }
    return takeTurn(kind);
}

bool ResyncSession::stopping() const
{
    return stopRequested_ || stopSignal() != 0;
}

Plan ResyncSession::plan(const RunKind& kind)
{
    if (kind.isWindow()) return planWindowRun(ties::generatorList());
    ties::CatalogueSnapshot snapshot = ties::readCatalogueSnapshot(runner_, rules_);
    if (ties::rulesNeedKeys(ties::generatorList(), snapshot)) ties::readSingleColumnKeys(runner_, snapshot);
    return planRun(ties::generatorList(), snapshot, kind);
}

RunSummary ResyncSession::run(const RunKind& kind)
{
    if (running_) return {};
    running_ = true;
    if (const auto refused = startRefused(kind)) {
        running_ = false;
        RunSummary summary;
        summary.notStarted = refused;
        return summary;
    }
    Plan planned;
    try {
        planned = plan(kind);
    } catch (const std::exception& failure) {
        Failure unread = failureOf(failure);
        unread.catalogueUnread = true;
        listener_.startFailed(StartFailure::connection, unread);
        running_ = false;
        RunSummary summary;
        summary.failed = 1;
        summary.notStarted = StartFailure::connection;
        return summary;
    }
    listener_.runStarted(static_cast<int>(planned.entries.size()));
    RunSummary summary;
    try {
        runEntries(planned, summary);
    } catch (const std::exception& failure) {
        // Whatever broke the command line's run, what it did before stands as
        // told; the window's run keeps its own ending.
        if (planned.windowRun) throw;
        ++summary.failed;
        listener_.runBroken(summary.handled, failureOf(failure));
    }
    summary.interrupted = stopping();
    summary.untied = static_cast<int>(planned.untied.size());
    summary.listsSchema = planned.listsSchema;
    if (planned.tiesRead) listener_.generatorsUnmatched(planned.untied, planned.unquotable);
    listener_.runFinished(summary);
    // Once stopped, a click still pending must not start another run. A
    // finished run may be followed by another; the window's disabled button
    // is what makes its run the only one.
    running_ = summary.interrupted;
    return summary;
}

ResyncSession::EntryEnd ResyncSession::runEntry(int position, const PlannedEntry& entry, bool windowRun,
                                                EntryRunner& routine, RunSummary& summary,
                                                std::optional<EntryResult> readTogether)
{
    listener_.entryStarted(position, entry);
    std::optional<EntryResult> result = std::move(readTogether);
    std::optional<EntryFailure> failure;
    Failure why;
    std::string statement;
    try {
        if (windowRun)
            routine.setAsTheWindowDoes(entry);
        else if (!result)
            result = routine.readAndAct(entry);
    } catch (const db::ConnectionLost& lost) {
        failure = EntryFailure::connectionLost;
        why = failureOf(lost);
        statement = lost.statement();
    } catch (const ValueRefused& refused) {
        failure = EntryFailure::valueRefused;
        why = failureOf(refused);
    } catch (const db::DbError& refused) {
        failure = EntryFailure::statementFailed;
        why = failureOf(refused);
        statement = refused.statement();
    } catch (const std::exception& other) {
        failure = EntryFailure::statementFailed;
        why = failureOf(other);
    }
    // A change lost in flight is told once what it left is known.
    if (failure == EntryFailure::connectionLost && !windowRun && entry.changed()) return {failure, true, why};
    if (failure) {
        ++summary.failed;
        listener_.entryFailed(entry, {*failure, why, statement});
    } else if (result) {
        count(*result, summary);
        listener_.entryDone(entry, *result);
    }
    listener_.entryFinished(entry);
    return {failure, false, why};
}

// The plan's entries in order, counted into the summary as they end.
void ResyncSession::runEntries(const Plan& planned, RunSummary& summary)
{
    const std::vector<PlannedEntry>& entries = planned.entries;
    EntryRunner routine(runner_, rules_);
    // A stop is heeded between statements; the entries of one statement are told together.
    for (std::size_t index = 0; index < entries.size() && !stopping();) {
        if (entries[index].treatment == Treatment::absent) {
            listener_.entryAbsent(++summary.handled, entries[index]);
            ++summary.absent;
            ++index;
            continue;
        }
        const std::size_t end = togetherUpTo(entries, index);
        std::vector<std::optional<EntryResult>> together(end - index);
        std::optional<Failure> lost;
        if (end > index + 1) together = readTogether(entries, index, end, routine, lost);
        const bool changesAny = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(index),
                                            entries.begin() + static_cast<std::ptrdiff_t>(end),
                                            [](const PlannedEntry& entry) { return entry.changed(); });
        // A statement that only read and lost its connection changed nothing:
        // its entries run alone, and the first meets the loss and says so.
        if (!changesAny) lost.reset();
        std::optional<InDoubt> inDoubt;
        if (lost) {
            inDoubt = InDoubt{index, end, false};
            summary.handled += static_cast<int>(end - index);
            index = end;
        }
        const std::size_t first = index;
        for (; index < end && !lost; ++index) {
            const EntryEnd ended = runEntry(++summary.handled, entries[index], planned.windowRun, routine, summary,
                                            std::move(together[index - first]));
            if (ended.failure != EntryFailure::connectionLost || planned.windowRun) continue;
            lost = ended.why;
            if (ended.inDoubt) inDoubt = InDoubt{index, index + 1, true};
        }
        if (lost && !planned.windowRun) {
            if (inDoubt) settleDoubt(entries, *inDoubt, summary, *lost);
            for (std::size_t rest = index; rest < entries.size(); ++rest)
                listener_.entryNotTried(static_cast<int>(rest) + 1, entries[rest]);
            summary.notTried = static_cast<int>(entries.size() - index);
            break;
        }
    }
}

// Where the entries from index on that read together end: a statement holds
// a bounded number of them, so that its text and its compiled form stay small.
std::size_t ResyncSession::togetherUpTo(const std::vector<PlannedEntry>& entries, std::size_t index) const
{
    std::size_t end = index + 1;
    if (!entries[index].readsTogether) return end;
    // A statement is compiled anew each time, the larger part of its cost: on
    // this machine's own engine, whose connection no network can lose,
    // entries that only read share one statement however many there are.
    // Otherwise a connection lost during a statement would leave its entries
    // unread, or in doubt where it changes generators: it takes a few.
    const bool mayBeLost = !location_.server.empty();
    bool changes = entries[index].changed();
    while (end < entries.size() && entries[end].readsTogether) {
        const bool alsoChanges = changes || entries[end].changed();
        if ((alsoChanges || mayBeLost) && end - index >= entriesPerStatement) break;
        changes = alsoChanges;
        ++end;
    }
    return end;
}

// One statement for the entries, each one's result where its own part
// succeeded; an entry without one runs alone afterwards, and says why it
// failed. Where the statement itself fails, every entry runs alone: on a
// lost connection the first one meets it and ends the run.
std::vector<std::optional<EntryResult>> ResyncSession::readTogether(const std::vector<PlannedEntry>& entries,
                                                                    std::size_t index, std::size_t end,
                                                                    EntryRunner& routine, std::optional<Failure>& lost)
{
    std::vector<const PlannedEntry*> together;
    for (std::size_t place = index; place < end; ++place) together.push_back(&entries[place]);
    try {
        return routine.readAndActTogether(together);
    } catch (const db::ConnectionLost& failure) {
        lost = failureOf(failure);
    } catch (const std::exception&) {
        // Every entry then runs alone and meets the failure itself.
    }
    return std::vector<std::optional<EntryResult>>(together.size());
}

// The statement in flight when the connection was lost may have been applied
// by the server before its answer was lost: its entries are in doubt. One new
// attachment, within the connection's time-out, reads what they hold; where
// it cannot, they stay in doubt.
void ResyncSession::settleDoubt(const std::vector<PlannedEntry>& entries, const InDoubt& inDoubt, RunSummary& summary,
                                const Failure& lost)
{
    const std::size_t first = inDoubt.first;
    const std::size_t end = inDoubt.end;
    std::vector<std::optional<std::int64_t>> held(end - first);
    try {
        db::Connection again;
        again.open(connectionSettings_);
        db::StatementRunner reader(again, db::Transactions::perStatement);
        for (std::size_t i = first; i < end; ++i) {
            const auto value = generatorValue(entries[i]);
            held[i - first] = value.decode(reader.readRow(value.sql));
        }
    } catch (const std::exception&) {
        // What could not be read stays in doubt; the message says to run again.
    }
    int unread = 0;
    for (std::size_t i = first; i < end; ++i) {
        const int position = static_cast<int>(i) + 1;
        if (!inDoubt.begun) listener_.entryStarted(position, entries[i]);
        listener_.entryInDoubt(position, entries[i], held[i - first]);
        listener_.entryFinished(entries[i]);
        unread += !held[i - first];
    }
    summary.inDoubt += static_cast<int>(end - first);
    listener_.connectionLostInFlight(static_cast<int>(first) + 1, static_cast<int>(end - first), unread, lost);
}

// Runs of ours that change generators take turns on a database: each makes
// itself known for its attachment's life, and one that changes waits while an
// earlier one (a lower attachment id) is attached, a window among them. A
// check only makes itself known, so that no one waits for it.
std::optional<StartFailure> ResyncSession::takeTurn(const RunKind& kind)
{
    try {
        runner_.readRowNow(markingStatement(kind.changes()));
        if (!kind.changes()) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(turnTimeoutSeconds_);
        bool told = false;
        for (;;) {
            const db::Row earlier = runner_.readRowNow(earlierRunStatement());
            const auto attachment = earlier.integerAt(0);
            if (!attachment) return std::nullopt;
            const std::string program = earlier.textAt(1).value_or("");
            if (!told) listener_.waitingForTurn(*attachment, program, turnTimeoutSeconds_);
            told = true;
            if (stopping()) return std::nullopt;
            if (std::chrono::steady_clock::now() >= deadline) {
                listener_.startFailed(StartFailure::turn, {TurnNotCome{*attachment, program, turnTimeoutSeconds_}, {}});
                return StartFailure::turn;
            }
            std::this_thread::sleep_for(turnPoll);
        }
    } catch (const db::ConnectionLost& lost) {
        listener_.startFailed(StartFailure::connection, failureOf(lost));
        return StartFailure::connection;
    } catch (const std::exception&) {
        // A server that refuses its monitoring tables leaves the turns to the README's advice.
        return std::nullopt;
    }
}

void ResyncSession::countOtherAttachments()
{
    try {
        const db::Row row = runner_.readRow(otherAttachmentsStatement());
        listener_.otherAttachmentsCounted(static_cast<int>(row.integerAt(0).value_or(0)));
    } catch (const std::exception&) {
        // Counting is advice; a server that refuses it does not stop the run.
    }
}

}  // namespace qv::resync
