#include "resync/ResyncSession.h"

#include "db/DbError.h"
#include "resync/Statements.h"
#include "resync/StopSignals.h"
#include "settings/ProgramSettings.h"

#include <stdexcept>

namespace qv::resync {
namespace {

constexpr const char* missingSettingsMessage = "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";

/// The column's largest value is no integer: it must not become part of a statement.
class ValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::int64_t integerOrRefuse(const std::optional<std::string>& text, const std::string& what)
{
    const std::string value = text.value_or("");
    if (const auto integer = integerIn(value)) return *integer;
    throw ValueRefused(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
}

std::string maximumOf(const CatalogueEntry& entry)
{
    return "O maior valor de " + entry.qualifiedColumn;
}

std::string currentValueOf(const CatalogueEntry& entry)
{
    return "O valor atual de " + entry.generator;
}

void count(const EntryResult& result, RunSummary& summary)
{
    if (const auto state = result.state()) {
        summary.lagging += *state == GeneratorState::lagging;
        summary.ahead += *state == GeneratorState::ahead;
        summary.inLine += *state == GeneratorState::inLine;
    }
    if (result.action == EntryAction::set && result.before) {
        summary.raised += result.after > *result.before;
        summary.lowered += result.after < *result.before;
    }
}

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

RunSummary ResyncSession::run(const RunOptions& options)
{
    if (running_) return {};
    running_ = true;
    listener_.runStarted();
    RunSummary summary;
    const auto catalogue = generatorCatalogue();
    for (std::size_t index = 0; index < catalogue.size() && !stopping(); ++index) {
        const EntryOutcome outcome = runEntry(++summary.handled, catalogue[index], options);
        if (outcome.result) count(*outcome.result, summary);
        else ++summary.failed;
        if (outcome.failure == EntryFailure::connectionLost && options.stopsWhenConnectionLost) {
            for (std::size_t rest = index + 1; rest < catalogue.size(); ++rest)
                listener_.entryNotTried(static_cast<int>(rest) + 1, catalogue[rest]);
            summary.notTried = static_cast<int>(catalogue.size() - index - 1);
            break;
        }
    }
    summary.interrupted = stopping();
    listener_.runFinished(summary);
    // Once stopped, a click still pending must not start another run. A
    // finished run may be followed by another; the window's disabled button
    // is what makes its run the only one.
    running_ = summary.interrupted;
    return summary;
}

ResyncSession::EntryOutcome ResyncSession::runEntry(int position, const CatalogueEntry& entry,
                                                    const RunOptions& options)
{
    listener_.entryStarted(position, entry);
    EntryOutcome outcome;
    std::string text;
    try {
        outcome.result = resync(entry, options);
    } catch (const db::ConnectionLost& failure) {
        outcome.failure = EntryFailure::connectionLost;
        text = failure.what();
    } catch (const ValueRefused& failure) {
        outcome.failure = EntryFailure::valueRefused;
        text = failure.what();
    } catch (const std::exception& failure) {
        outcome.failure = EntryFailure::statementFailed;
        text = failure.what();
    }
    if (outcome.failure) listener_.entryFailed(entry, *outcome.failure, text);
    else listener_.entryDone(entry, *outcome.result);
    listener_.entryFinished(entry);
    return outcome;
}

EntryResult ResyncSession::resync(const CatalogueEntry& entry, const RunOptions& options)
{
    if (!options.readsCurrentValue) return resyncAsTheWindowDoes(entry);
    EntryResult result;
    result.read = maximumReadFor(entry);
    if (options.policy == SetPolicy::raiseOnly) {
        const db::Row row = runner_.executeReturningRow(raisingStatement(entry, result.read));
        result.before = integerOrRefuse(row.at(0), currentValueOf(entry));
        result.maximum = integerOrRefuse(row.at(1), maximumOf(entry));
        result.after = integerOrRefuse(row.at(2), currentValueOf(entry));
        result.action = result.after != *result.before ? EntryAction::set : EntryAction::kept;
        result.largerNumber = largerNumberIn(entry, result.maximum);
        result.rangeUsed = rangeUsedBy(entry, result.after);
        return result;
    }
    const db::Row row = runner_.readRow(currentAndMaximumStatement(entry, result.read));
    result.before = integerOrRefuse(row.at(0), currentValueOf(entry));
    result.maximum = integerOrRefuse(row.at(1), maximumOf(entry));
    result.after = *result.before;
    if (options.policy == SetPolicy::always) {
        runner_.execute(settingStatement(entry.generator, std::to_string(result.maximum)));
        result.action = EntryAction::set;
        result.after = result.maximum;
    }
    result.largerNumber = largerNumberIn(entry, result.maximum);
    result.rangeUsed = rangeUsedBy(entry, result.after);
    return result;
}

std::optional<double> ResyncSession::rangeUsedBy(const CatalogueEntry& entry, std::int64_t value)
{
    const auto type = keyColumns().largest.find(entry.qualifiedColumn);
    if (type == keyColumns().largest.end()) return std::nullopt;
    return value <= 0 ? 0.0 : static_cast<double>(value) / static_cast<double>(type->second);
}

// Telling is all: the generator follows the text order, as the window's run does.
std::optional<std::int64_t> ResyncSession::largerNumberIn(const CatalogueEntry& entry, std::int64_t maximum)
{
    if (!keyColumns().text.count(entry.qualifiedColumn)) return std::nullopt;
    const std::optional<std::int64_t> number =
        integerIn(runner_.readRow(numericMaximumStatement(entry)).at(0).value_or(""));
    if (number && *number > maximum) return number;
    return std::nullopt;
}

MaximumRead ResyncSession::maximumReadFor(const CatalogueEntry& entry)
{
    return keyColumns().indexed.count(entry.qualifiedColumn) ? MaximumRead::index : MaximumRead::scan;
}

namespace {

std::set<std::string> namesIn(const std::string& listed)
{
    std::set<std::string> names;
    for (std::size_t start = 0; start < listed.size();) {
        const std::size_t comma = std::min(listed.find(',', start), listed.size());
        names.insert(listed.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

}  // namespace

const ResyncSession::KeyColumns& ResyncSession::keyColumns()
{
    if (!keyColumns_) {
        const db::Row row = runner_.readRow(keyColumnsStatement(generatorCatalogue()));
        KeyColumns columns{{}, namesIn(row.at(1).value_or("")), namesIn(row.at(2).value_or(""))};
        // "TABLE.COLUMN:TYPE:PRECISION"
        for (const std::string& typed : namesIn(row.at(0).value_or(""))) {
            const std::size_t precisionAt = typed.rfind(':');
            const std::size_t typeAt = typed.rfind(':', precisionAt - 1);
            const auto type = integerIn(typed.substr(typeAt + 1, precisionAt - typeAt - 1));
            const auto precision = integerIn(typed.substr(precisionAt + 1));
            if (!type || !precision) continue;
            if (const auto largest = largestOfType(static_cast<int>(*type), static_cast<int>(*precision)))
                columns.largest[typed.substr(0, typeAt)] = *largest;
        }
        keyColumns_ = std::move(columns);
    }
    return *keyColumns_;
}

// The two statements: the maximum read as text and, once it proves an
// integer, passed on into the setting statement without its blanks.
EntryResult ResyncSession::resyncAsTheWindowDoes(const CatalogueEntry& entry)
{
    const db::Row row = runner_.readRow(readingStatement(entry));
    const std::string maximumText = withoutBlanks(row.named("ULTIMO_ID").value_or(""));
    const std::int64_t maximum = integerOrRefuse(maximumText, maximumOf(entry));
    runner_.execute(settingStatement(entry.generator, maximumText));
    return {std::nullopt, maximum, EntryAction::set, maximum, std::nullopt, MaximumRead::scan, std::nullopt};
}

int ResyncSession::otherAttachments()
{
    const db::Row row = runner_.readRow(otherAttachmentsStatement());
    return static_cast<int>(integerIn(row.at(0).value_or("0")).value_or(0));
}

}  // namespace qv::resync
