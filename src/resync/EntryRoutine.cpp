#include "resync/EntryRoutine.h"

#include "db/StatementRunner.h"
#include "resync/Statements.h"
#include "resync/Verdicts.h"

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
EntryAction unchangedAction(const RunKind& kind, const EntryResult& result)
{
    if (kind.changes()) return EntryAction::tiedOnly;
    if (!kind.raises()) return EntryAction::reported;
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

std::string EntryRoutine::settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (!entry.identity) return settingStatement(entry.generatorInSql, std::to_string(maximum));
    return identityRestartStatement(entry.columns.front().sql, rules_.identityRestartValue(maximum));
}

EntryResult EntryRoutine::readAndAct(const PlannedEntry& entry, const RunKind& kind)
{
    const bool changes = entry.changedBy(kind);
    const bool raisesNow = changes && kind.raises();
    EntryResult result;
    result.read = entry.columns.front().sql.read;
    db::Row row;
    if (raisesNow) {
        result.statement = raisingStatement(entry);
        row = runner_.executeReturningRow(result.statement);
        result.before = integerOrRefuse(row, 0, currentValueOf(entry));
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
        result.after = integerOrRefuse(row, 2, currentValueOf(entry));
        result.action = result.after != result.before ? EntryAction::set : EntryAction::kept;
    } else {
        row = runner_.readRow(currentAndMaximumStatement(entry));
        result.before = integerOrRefuse(row, 0, currentValueOf(entry));
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
        result.after = result.before;
        result.statement = kind.raises() ? raisingStatement(entry) : settingStatementFor(entry, result.maximum);
        if (changes) {
            runner_.execute(result.statement);
            result.action = EntryAction::set;
            result.after = result.maximum;
        } else {
            result.action = unchangedAction(kind, result);
        }
    }
    // With several columns, each one's largest value follows the values above.
    const std::size_t firstMaximum = raisesNow ? 3 : 2;
    for (std::size_t i = 0; i < entry.columns.size(); ++i)
        result.columnMaxima.push_back(entry.columns.size() == 1 ? result.maximum
                                                                : integerOrRefuse(row, firstMaximum + i,
                                                                                  maximumOf(entry)));
    if (entry.source == TieSource::catalogue && entry.columns.front().holdsText)
        result.largerNumber = largerNumberIn(entry.columns.front(), result.maximum);
    if (const auto largest = entry.largest(); largest && *largest > 0)
        result.rangeUsed = result.after <= 0 ? 0.0 : static_cast<double>(result.after) / *largest;
    result.state = stateOf(result.before, result.maximum);
    result.range = rangeVerdictOf(result.rangeUsed);
    result.findings = findingsOf(entry, result);
    return result;
}

// Telling is all: the generator follows the text order, as the window's run does.
std::optional<std::int64_t> EntryRoutine::largerNumberIn(const PlannedColumn& column, std::int64_t maximum)
{
    const std::optional<std::int64_t> number = runner_.readRow(numericMaximumStatement(column.sql)).integerAt(0);
    if (number && *number > maximum) return number;
    return std::nullopt;
}

}  // namespace qv::resync
