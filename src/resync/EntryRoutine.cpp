#include "resync/EntryRoutine.h"

#include "db/StatementRunner.h"
#include "resync/Statements.h"
#include "resync/Verdicts.h"

#include <algorithm>

namespace qv::resync {
namespace {

[[noreturn]] void refuse(const std::string& what, const std::string& value)
{
    throw ValueRefused(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
}

// An exact integer column as it came, a text (a CHAR key's maximum) once it
// proves an integer.
std::int64_t integerOrRefuse(const db::Row& row, std::size_t index, const std::string& what)
{
    if (const auto integer = row.integerAt(index)) return *integer;
    const std::string text = row.at(index).value_or("");
    if (const auto integer = integerIn(text)) return *integer;
    refuse(what, text);
}

std::string maximumOf(const PlannedEntry& entry)
{
    return "O maior valor de " + entry.qualifiedColumn();
}

std::string currentValueOf(const PlannedEntry& entry)
{
    return "O valor atual de " + entry.generator;
}

// What a run that does not change this generator would have done to it.
EntryAction unchangedAction(const PlannedEntry& entry, const RunKind& kind, const EntryResult& result)
{
    if (kind.changes()) return EntryAction::tiedOnly;
    if (!entry.onlyRaisedBy(kind)) return EntryAction::reported;
    return result.before < result.maximum ? EntryAction::wouldRaise : EntryAction::wouldKeep;
}

}  // namespace

void EntryRoutine::setAsTheWindowDoes(const PlannedEntry& entry)
{
    const db::Row row = runner_.readRow(readingStatement(entry));
    const std::string maximum = withoutBlanks(row.named("ULTIMO_ID").value_or(""));
    if (!integerIn(maximum)) refuse(maximumOf(entry), maximum);
    runner_.execute(settingStatement(entry.generatorInSql, maximum));
}

// What a run of this kind executes for the entry alone: the raise, or the setting statement.
std::string EntryRoutine::statementFor(const PlannedEntry& entry, const RunKind& kind, std::int64_t maximum) const
{
    return entry.onlyRaisedBy(kind) ? raisingStatement(entry) : settingStatementFor(entry, maximum);
}

std::string EntryRoutine::settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (!entry.identity) return settingStatement(entry.generatorInSql, std::to_string(maximum));
    return identityRestartStatement(entry.columns.front().sql, rules_.identityRestartValue(maximum));
}

void EntryRoutine::checkDialectCarries(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (sqlDialect_ != 1 || maximum <= INT32_MAX) return;
    throw ValueRefused(maximumOf(entry) + " (" + std::to_string(maximum) +
                       ") passa de 2147483647, o maior valor que um generator entrega aos programas de um banco de "
                       "dialeto SQL 1; o generator não foi alterado.");
}

EntryResult EntryRoutine::readAndAct(const PlannedEntry& entry, const RunKind& kind)
{
    if (entry.source == TieSource::catalogue && entry.columns.front().holdsText) return readAndActOnText(entry, kind);
    const bool changes = entry.changedBy(kind);
    const bool raisesNow = changes && entry.onlyRaisedBy(kind);
    EntryResult result;
    // A plain raise cannot say the value before, and on dialect 1 its maximum
    // is checked first: both are read beforehand.
    if (raisesNow && entry.plainQueries) {
        const db::Row before = runner_.readRow(currentAndMaximumStatement(entry));
        result.before = integerOrRefuse(before, 0, currentValueOf(entry));
        checkDialectCarries(entry, integerOrRefuse(before, 1, maximumOf(entry)));
    }
    db::Row row;
    if (raisesNow) {
        result.statement = raisingStatement(entry);
        row = runner_.executeReturningRow(result.statement);
        if (!entry.plainQueries) result.before = integerOrRefuse(row, 0, currentValueOf(entry));
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
        result.after = integerOrRefuse(row, 2, currentValueOf(entry));
    } else {
        row = runner_.readRow(currentAndMaximumStatement(entry));
        result.before = integerOrRefuse(row, 0, currentValueOf(entry));
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
        result.after = result.before;
        result.statement = statementFor(entry, kind, result.maximum);
        if (changes) {
            checkDialectCarries(entry, result.maximum);
            runner_.execute(result.statement);
            result.after = result.maximum;
        }
    }
    // With several columns, each one's largest value follows the values above.
    const std::size_t firstMaximum = raisesNow ? 3 : 2;
    for (std::size_t i = 0; i < entry.columns.size(); ++i)
        result.columnMaxima.push_back(entry.columns.size() == 1 ? result.maximum
                                                                : integerOrRefuse(row, firstMaximum + i,
                                                                                  maximumOf(entry)));
    complete(entry, kind, result);
    return result;
}

// A key of text is ordered as text ('9' after '10'), so its largest value in
// text order may lie below a stored whole number: the generator follows the
// largest whole number instead, and where none is stored, the largest value,
// once it proves an integer. A raise then adds up to that number in the
// statement that reads the generator.
EntryResult EntryRoutine::readAndActOnText(const PlannedEntry& entry, const RunKind& kind)
{
    const PlannedColumn& column = entry.columns.front();
    const db::Row row = runner_.readRow(currentAndMaximumStatement(entry));
    EntryResult result;
    result.before = integerOrRefuse(row, 0, currentValueOf(entry));
    const std::string textMaximum = withoutBlanks(row.at(1).value_or(""));
    if (const auto number = integerIn(runner_.readRow(numericMaximumStatement(column.sql)).at(0).value_or(""))) {
        result.maximum = *number;
        if (integerIn(textMaximum) != number) result.textOrderMaximum = textMaximum;
    } else {
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
    }
    result.after = result.before;
    result.statement = entry.onlyRaisedBy(kind) ? raisingToStatement(entry, result.maximum)
                                                : settingStatementFor(entry, result.maximum);
    if (entry.changedBy(kind)) checkDialectCarries(entry, result.maximum);
    if (entry.changedBy(kind) && entry.onlyRaisedBy(kind)) {
        const db::Row raised = runner_.executeReturningRow(result.statement);
        if (!entry.plainQueries) result.before = integerOrRefuse(raised, 0, currentValueOf(entry));
        result.after = integerOrRefuse(raised, 2, currentValueOf(entry));
    } else if (entry.changedBy(kind)) {
        runner_.execute(result.statement);
        result.after = result.maximum;
    }
    result.columnMaxima = {result.maximum};
    complete(entry, kind, result);
    return result;
}

// The rows of togetherStatement: N, FALHOU, VALOR_ATUAL, ULTIMO_ID, VALOR_NOVO, MAIOR_1 …
std::vector<std::optional<EntryResult>> EntryRoutine::readAndActTogether(std::span<const PlannedEntry* const> entries,
                                                                         const RunKind& kind)
{
    const bool anyChanges = std::any_of(entries.begin(), entries.end(),
                                        [&](const PlannedEntry* entry) { return entry->changedBy(kind); });
    const std::string statement = togetherStatement(entries, kind);
    const std::vector<db::Row> rows = anyChanges ? runner_.executeReturningRows(statement) : runner_.readRows(statement);
    std::vector<std::optional<EntryResult>> results(entries.size());
    for (const db::Row& row : rows) {
        const auto place = row.integerAt(0);
        if (!place || *place < 1 || *place > static_cast<std::int64_t>(entries.size()) || row.integerAt(1) != 0)
            continue;
        const PlannedEntry& entry = *entries[static_cast<std::size_t>(*place - 1)];
        EntryResult result;
        result.before = integerOrRefuse(row, 2, currentValueOf(entry));
        result.maximum = integerOrRefuse(row, 3, maximumOf(entry));
        result.after = entry.changedBy(kind) ? integerOrRefuse(row, 4, currentValueOf(entry)) : result.before;
        result.statement = statementFor(entry, kind, result.maximum);
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            result.columnMaxima.push_back(entry.columns.size() == 1 ? result.maximum
                                                                    : integerOrRefuse(row, 5 + i, maximumOf(entry)));
        complete(entry, kind, result);
        results[static_cast<std::size_t>(*place - 1)] = std::move(result);
    }
    return results;
}

void EntryRoutine::complete(const PlannedEntry& entry, const RunKind& kind, EntryResult& result)
{
    if (!entry.changedBy(kind)) result.action = unchangedAction(entry, kind, result);
    else if (entry.onlyRaisedBy(kind)) result.action = result.after != result.before ? EntryAction::set : EntryAction::kept;
    else result.action = EntryAction::set;
    result.read = entry.columns.front().sql.read;
    if (const auto largest = entry.largest(); largest && *largest > 0)
        result.rangeUsed = result.after <= 0 ? 0.0 : static_cast<double>(result.after) / *largest;
    result.state = stateOf(result.before, result.maximum);
    result.range = rangeVerdictOf(result.rangeUsed);
    result.findings = findingsOf(entry, result);
}

}  // namespace qv::resync
