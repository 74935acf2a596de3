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
    if (result.rangeUsed) {
        summary.nearRangeEnd += *result.rangeUsed >= rangeWarningShare && *result.rangeUsed < rangeCriticalShare;
        summary.atRangeEnd += *result.rangeUsed >= rangeCriticalShare;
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
    Plan planned;
    try {
        planned = plan(options);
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
    for (std::size_t index = 0; index < entries.size() && !stopping(); ++index) {
        const int position = ++summary.handled;
        if (entries[index].absent) {
            listener_.entryAbsent(position, entries[index].entry);
            ++summary.absent;
            continue;
        }
        const EntryOutcome outcome = runEntry(position, entries[index], options);
        if (outcome.result) count(*outcome.result, summary);
        else ++summary.failed;
        if (outcome.failure == EntryFailure::connectionLost && options.stopsWhenConnectionLost) {
            for (std::size_t rest = index + 1; rest < entries.size(); ++rest)
                listener_.entryNotTried(static_cast<int>(rest) + 1, entries[rest].entry);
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

ResyncSession::Plan ResyncSession::plan(const RunOptions& options)
{
    Plan plan;
    for (const CatalogueEntry& entry : generatorCatalogue()) plan.entries.push_back(plannedFromList(entry, options));
    if (!options.readsDatabaseTies) return plan;

    const CatalogueFacts facts = readCatalogueFacts(runner_);
    engineMajorVersion_ = static_cast<int>(
        integerIn(facts.engineVersion.substr(0, facts.engineVersion.find('.'))).value_or(0));
    const auto ties = tiesIn(facts);
    std::set<std::string> listed;
    for (PlannedEntry& planned : plan.entries) {
        const std::string& generator = planned.entry.generator;
        listed.insert(generator);
        planned.absent = options.changesEveryTied && !facts.userGenerators.count(generator);
        const auto tied = ties.find(generator);
        if (tied == ties.end()) continue;
        // A trigger may feed the same generator from another table's column too.
        for (const TiedColumn& column : tied->second) {
            const bool own = column.table == planned.entry.table && column.column == planned.entry.columns.front().column;
            if (!own && !addColumn(planned, column, facts)) plan.unquotable.push_back(column.table + "." + column.column);
        }
    }
    addTiedGenerators(plan, facts, ties, listed, options);
    for (const std::string& generator : facts.userGenerators)
        if (!listed.count(generator) && !ties.count(generator)) plan.untied.push_back(generator);
    plan.tiesRead = true;
    return plan;
}

ResyncSession::PlannedEntry ResyncSession::plannedFromList(const CatalogueEntry& entry, const RunOptions& options)
{
    PlannedEntry planned{entry, {}, true, false, false, std::nullopt};
    if (!options.readsCurrentValue) return planned;
    planned.entry.columns = {{entry.table, entry.qualifiedColumn.substr(entry.table.size() + 1), TieSource::catalogue}};
    planned.reading = readingOf(entry, maximumReadFor(entry));
    if (const auto type = keyColumns().largest.find(entry.qualifiedColumn); type != keyColumns().largest.end())
        planned.largest = type->second;
    return planned;
}

// A column the database's catalogue ties: its names enter SQL only as
// delimited identifiers. False for a name no identifier can spell.
bool ResyncSession::addColumn(PlannedEntry& planned, const TiedColumn& column, const CatalogueFacts& facts)
{
    const auto table = delimited(column.table);
    const auto name = delimited(column.column);
    if (!table || !name) return false;
    const IntegerColumn* integer = facts.integerColumn(column.table, column.column);
    planned.entry.columns.push_back(column);
    planned.reading.columns.push_back(
        {*table, *name, integer->leadsAscendingIndex ? MaximumRead::index : MaximumRead::scan});
    planned.largest = std::min(planned.largest.value_or(integer->largest), integer->largest);
    return true;
}

// The generators that only the database's catalogue ties, after the list's, by name.
void ResyncSession::addTiedGenerators(Plan& plan, const CatalogueFacts& facts,
                                      const std::map<std::string, std::vector<TiedColumn>>& ties,
                                      const std::set<std::string>& listed, const RunOptions& options)
{
    for (const auto& [generator, columns] : ties) {
        if (listed.count(generator)) continue;
        const auto generatorInSql = delimited(generator);
        if (!generatorInSql) {
            plan.unquotable.push_back(generator);
            continue;
        }
        PlannedEntry planned{{}, {*generatorInSql, {}}, options.changesEveryTied, false, false, std::nullopt};
        for (const TiedColumn& column : columns)
            if (!addColumn(planned, column, facts)) plan.unquotable.push_back(column.table + "." + column.column);
        if (planned.entry.columns.empty()) continue;
        const TiedColumn& first = planned.entry.columns.front();
        planned.entry.generator = generator;
        planned.entry.table = first.table;
        planned.entry.qualifiedColumn = first.table + "." + first.column;
        planned.entry.source = first.source;
        planned.identity = first.source == TieSource::identity;
        plan.entries.push_back(std::move(planned));
    }
}

ResyncSession::EntryOutcome ResyncSession::runEntry(int position, const PlannedEntry& planned,
                                                    const RunOptions& options)
{
    const CatalogueEntry& entry = planned.entry;
    listener_.entryStarted(position, entry);
    EntryOutcome outcome;
    std::string text;
    try {
        outcome.result = resync(planned, options);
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

// An identity column hands out the value after its restart value on
// Firebird 3, the restart value itself on later versions.
std::string ResyncSession::settingStatementFor(const PlannedEntry& planned, std::int64_t maximum) const
{
    if (!planned.identity) return settingStatement(planned.reading.generator, std::to_string(maximum));
    return identityRestartStatement(planned.reading.columns.front(),
                                    engineMajorVersion_ >= 4 ? maximum + 1 : maximum);
}

EntryResult ResyncSession::resync(const PlannedEntry& planned, const RunOptions& options)
{
    const CatalogueEntry& entry = planned.entry;
    if (!options.readsCurrentValue) return resyncAsTheWindowDoes(entry);
    const bool changes = options.changes && planned.changes;
    const bool raises = changes && options.policy == SetPolicy::raiseOnly;
    EntryResult result;
    result.read = planned.reading.columns.front().read;
    db::Row row;
    if (raises) {
        result.statement = raisingStatement(planned.reading);
        row = runner_.executeReturningRow(result.statement);
        result.before = integerOrRefuse(row.at(0), currentValueOf(entry));
        result.maximum = integerOrRefuse(row.at(1), maximumOf(entry));
        result.after = integerOrRefuse(row.at(2), currentValueOf(entry));
        result.action = result.after != *result.before ? EntryAction::set : EntryAction::kept;
    } else {
        row = runner_.readRow(currentAndMaximumStatement(planned.reading));
        result.before = integerOrRefuse(row.at(0), currentValueOf(entry));
        result.maximum = integerOrRefuse(row.at(1), maximumOf(entry));
        result.after = *result.before;
        result.statement = options.policy == SetPolicy::raiseOnly ? raisingStatement(planned.reading)
                                                                  : settingStatementFor(planned, result.maximum);
        if (changes) {
            runner_.execute(result.statement);
            result.action = EntryAction::set;
            result.after = result.maximum;
        }
    }
    // With several columns, each one's largest value follows the values above.
    const std::size_t firstMaximum = raises ? 3 : 2;
    for (std::size_t i = 0; i < planned.reading.columns.size(); ++i)
        result.columnMaxima.push_back(planned.reading.columns.size() == 1
                                          ? result.maximum
                                          : integerOrRefuse(row.at(firstMaximum + i), maximumOf(entry)));
    if (entry.source == TieSource::catalogue) result.largerNumber = largerNumberIn(entry, result.maximum);
    if (planned.largest && *planned.largest > 0)
        result.rangeUsed = result.after <= 0 ? 0.0 : static_cast<double>(result.after) / *planned.largest;
    return result;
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
    EntryResult result;
    result.maximum = maximum;
    result.action = EntryAction::set;
    result.after = maximum;
    return result;
}

int ResyncSession::otherAttachments()
{
    const db::Row row = runner_.readRow(otherAttachmentsStatement());
    return static_cast<int>(integerIn(row.at(0).value_or("0")).value_or(0));
}

}  // namespace qv::resync
