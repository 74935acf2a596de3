#include "resync/ResyncSession.h"

#include "db/DbError.h"
#include "resync/Catalogue.h"
#include "resync/EntryRoutine.h"
#include "resync/Statements.h"
#include "resync/StopSignals.h"
#include "resync/Verdicts.h"
#include "settings/ProgramSettings.h"

namespace qv::resync {
namespace {

constexpr const char* missingSettingsMessage = "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";

}  // namespace

ResyncSession::ResyncSession(RunListener& listener, db::Transactions transactions)
    : listener_(listener), runner_(connection_, transactions)
{
}

bool ResyncSession::start(const settings::InstallFiles& files)
{
    const std::optional<settings::DatabaseLocation> location = settings::readDatabaseLocation(files);
    if (!location) {
        listener_.startFailed(StartFailure::settingsFile, missingSettingsMessage);
        return false;
    }
    location_ = *location;
    return openConnection(files);
}

bool ResyncSession::openConnection(const settings::InstallFiles& files)
{
    try {
        const settings::ProgramSettings program = settings::readProgramSettings(files.passwordFile);
        connection_.open({location_.server, settings::databasePath(location_, files), "SYSDBA",
                          db::Password(program.databasePassword), program.connectTimeoutSeconds});
    } catch (const settings::PasswordFileRefused& refusal) {
        listener_.startFailed(StartFailure::passwordFile, refusal.what());
        return false;
    } catch (const std::exception& failure) {
        listener_.startFailed(StartFailure::connection, failure.what());
        return false;
    }
    listener_.connected(location_.server, location_.folder);
    return true;
}

bool ResyncSession::stopping() const
{
    return stopRequested_ || stopSignal() != 0;
}

Plan ResyncSession::plan(const RunKind& kind)
{
    if (kind.isWindow()) return planWindowRun(generatorCatalogue());
    return planRun(generatorCatalogue(), readCatalogueSnapshot(runner_), kind);
}

RunSummary ResyncSession::run(const RunKind& kind)
{
    if (running_) return {};
    running_ = true;
    Plan planned;
    try {
        planned = plan(kind);
    } catch (const std::exception& failure) {
        listener_.startFailed(StartFailure::connection,
                              std::string("Não foi possível ler o catálogo do banco.\r\r") + failure.what());
        running_ = false;
        RunSummary summary;
        summary.failed = 1;
        return summary;
    }
    const std::vector<PlannedEntry>& entries = planned.entries;
    listener_.runStarted(static_cast<int>(entries.size()));
    RunSummary summary;
    EntryRoutine routine(runner_, EngineRules::forOds(connection_.odsMajorVersion()));
    for (std::size_t index = 0; index < entries.size() && !stopping(); ++index) {
        const int position = ++summary.handled;
        if (entries[index].treatment == Treatment::absent) {
            listener_.entryAbsent(position, entries[index]);
            ++summary.absent;
            continue;
        }
        const auto failure = runEntry(position, entries[index], kind, routine, summary);
        if (failure == EntryFailure::connectionLost && kind.stopsWhenConnectionLost()) {
            for (std::size_t rest = index + 1; rest < entries.size(); ++rest)
                listener_.entryNotTried(static_cast<int>(rest) + 1, entries[rest]);
            summary.notTried = static_cast<int>(entries.size() - index - 1);
            break;
        }
    }
    summary.interrupted = stopping();
    if (planned.tiesRead) listener_.generatorsUnmatched(planned.untied, planned.unquotable);
    listener_.runFinished(summary);
    // Once stopped, a click still pending must not start another run. A
    // finished run may be followed by another; the window's disabled button
    // is what makes its run the only one.
    running_ = summary.interrupted;
    return summary;
}

std::optional<EntryFailure> ResyncSession::runEntry(int position, const PlannedEntry& entry, const RunKind& kind,
                                                    EntryRoutine& routine, RunSummary& summary)
{
    listener_.entryStarted(position, entry);
    std::optional<EntryResult> result;
    std::optional<EntryFailure> failure;
    std::string text;
    try {
        if (kind.isWindow()) routine.setAsTheWindowDoes(entry);
        else result = routine.readAndAct(entry, kind);
    } catch (const db::ConnectionLost& lost) {
        failure = EntryFailure::connectionLost;
        text = lost.what();
    } catch (const ValueRefused& refused) {
        failure = EntryFailure::valueRefused;
        text = refused.what();
    } catch (const std::exception& other) {
        failure = EntryFailure::statementFailed;
        text = other.what();
    }
    if (failure) {
        ++summary.failed;
        listener_.entryFailed(entry, *failure, text);
    } else if (result) {
        count(*result, summary);
        listener_.entryDone(entry, *result);
    }
    listener_.entryFinished(entry);
    return failure;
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
