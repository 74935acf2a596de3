#include "resync/EntryRoutine.h"

#include "db/StatementRunner.h"
#include "resync/Statements.h"
#include "resync/Verdicts.h"

#include <algorithm>
#include <cstdlib>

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

// What a run that does not change this generator tells of it.
EntryAction unchangedAction(const PlannedEntry& entry, const EntryResult& result)
{
    if (entry.handling == Handling::leftAlone) return EntryAction::tiedOnly;
    if (entry.handling == Handling::tellSet) return EntryAction::reported;
    const bool raises = result.state == GeneratorState::lagging && !result.maximumBeyondRange;
    return raises ? EntryAction::wouldRaise : EntryAction::wouldKeep;
}

// A whole number written in digits alone, with an optional minus sign: what
// the server writes for an integer of any width.
bool isWholeNumber(const std::string& text)
{
    const std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
    return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// The share of a generator's range that a maximum beyond it stands for.
double shareOfGeneratorRange(const std::string& digits)
{
    return std::strtod(digits.c_str(), nullptr) / static_cast<double>(INT64_MAX);
}

}  // namespace

void EntryRoutine::setAsTheWindowDoes(const PlannedEntry& entry)
{
    const db::Row row = runner_.readRow(readingStatement(entry));
    const std::string maximum = withoutBlanks(row.named("ULTIMO_ID").value_or(""));
    if (!integerIn(maximum)) refuse(maximumOf(entry), maximum);
    runner_.execute(settingStatement(entry.generatorInSql, maximum));
}

// What the run executes, or would, for the entry alone: the raise, or the setting statement.
std::string EntryRoutine::statementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    return entry.onlyRaised() ? raisingStatement(entry) : settingStatementFor(entry, maximum);
}

std::string EntryRoutine::settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (!entry.identity) return settingStatement(entry.generatorInSql, std::to_string(maximum));
    return identityRestartStatement(entry.columns.front().sql, rules_.identityRestartValue(maximum, entry.increment));
}

void EntryRoutine::checkDialectCarries(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (sqlDialect_ != 1 || maximum <= INT32_MAX) return;
    throw ValueRefused(maximumOf(entry) + " (" + std::to_string(maximum) +
                       ") passa de 2147483647, o maior valor que um generator entrega aos programas de um banco de "
                       "dialeto SQL 1; o generator não foi alterado.");
}

EntryResult EntryRoutine::readAndAct(const PlannedEntry& entry)
{
    const bool textKey = entry.source == TieSource::catalogue && entry.columns.front().holdsText;
    if (textKey || entry.hasWideColumn()) return readThenAct(entry);
    const bool changes = entry.changed();
    const bool raisesNow = entry.handling == Handling::raise;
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
        result.statement = statementFor(entry, result.maximum);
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
    complete(entry, result);
    return result;
}

// A key of text is ordered as text ('9' after '10'), so its largest value in
// text order may lie below a stored whole number: the generator follows the
// largest whole number instead, and where none is stored, the largest value,
// once it proves an integer.
void EntryRoutine::readTextMaximum(const PlannedEntry& entry, const db::Row& row, EntryResult& result)
{
    const std::string textMaximum = withoutBlanks(row.at(1).value_or(""));
    if (const auto number = integerIn(
            runner_.readRow(numericMaximumStatement(entry.columns.front().sql)).at(0).value_or(""))) {
        result.maximum = *number;
        if (integerIn(textMaximum) != number) result.textOrderMaximum = textMaximum;
    } else {
        result.maximum = integerOrRefuse(row, 1, maximumOf(entry));
    }
    result.columnMaxima = {result.maximum};
}

// Columns wider than a generator: each maximum as the server writes it; one
// beyond BIGINT is kept as its digits, for BIGINT's largest value.
void EntryRoutine::readWideMaxima(const PlannedEntry& entry, const db::Row& row, EntryResult& result)
{
    const std::size_t firstMaximum = entry.columns.size() == 1 ? 1 : 2;
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        const std::string text = withoutBlanks(row.at(firstMaximum + i).value_or(""));
        std::int64_t maximum = INT64_MAX;
        if (const auto integer = row.integerAt(firstMaximum + i)) maximum = *integer;
        else if (const auto written = integerIn(text)) maximum = *written;
        else if (!isWholeNumber(text)) refuse(maximumOf(entry), text);
        else if (text.front() == '-')
            throw ValueRefused(maximumOf(entry) + " (" + text +
                               ") fica abaixo da faixa de um generator; o generator não foi alterado.");
        else if (!result.maximumBeyondRange) result.maximumBeyondRange = text;
        result.columnMaxima.push_back(maximum);
    }
    result.maximum = *std::max_element(result.columnMaxima.begin(), result.columnMaxima.end());
}

// Read first, then changed: a key of text, whose largest whole number is
// found by a query of its own, or columns wider than a generator, whose
// maxima are checked to fit before anything is changed. A raise then adds up
// to the maximum in the statement that reads the generator.
EntryResult EntryRoutine::readThenAct(const PlannedEntry& entry)
{
    const db::Row row = runner_.readRow(currentAndMaximumStatement(entry));
    EntryResult result;
    result.before = integerOrRefuse(row, 0, currentValueOf(entry));
    if (entry.hasWideColumn()) readWideMaxima(entry, row, result);
    else readTextMaximum(entry, row, result);
    result.after = result.before;
    const bool changes = entry.changed() && !result.maximumBeyondRange;
    if (!result.maximumBeyondRange)
        result.statement = entry.onlyRaised() ? raisingToStatement(entry, result.maximum)
                                                    : settingStatementFor(entry, result.maximum);
    if (changes) checkDialectCarries(entry, result.maximum);
    if (changes && entry.handling == Handling::raise) {
        const db::Row raised = runner_.executeReturningRow(result.statement);
        if (!entry.plainQueries) result.before = integerOrRefuse(raised, 0, currentValueOf(entry));
        result.after = integerOrRefuse(raised, 2, currentValueOf(entry));
    } else if (changes) {
        runner_.execute(result.statement);
        result.after = result.maximum;
    }
    complete(entry, result);
    return result;
}

// The rows of togetherStatement: N, FALHOU, VALOR_ATUAL, ULTIMO_ID, VALOR_NOVO, MAIOR_1 …
std::vector<std::optional<EntryResult>> EntryRoutine::readAndActTogether(std::span<const PlannedEntry* const> entries)
{
    const bool anyChanges = std::any_of(entries.begin(), entries.end(),
                                        [](const PlannedEntry* entry) { return entry->changed(); });
    const std::string statement = togetherStatement(entries);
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
        result.after = entry.changed() ? integerOrRefuse(row, 4, currentValueOf(entry)) : result.before;
        result.statement = statementFor(entry, result.maximum);
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            result.columnMaxima.push_back(entry.columns.size() == 1 ? result.maximum
                                                                    : integerOrRefuse(row, 5 + i, maximumOf(entry)));
        complete(entry, result);
        results[static_cast<std::size_t>(*place - 1)] = std::move(result);
    }
    return results;
}

void EntryRoutine::complete(const PlannedEntry& entry, EntryResult& result)
{
    result.state = result.maximumBeyondRange ? GeneratorState::lagging
                                             : stateOf(result.before, entry.increment, result.maximum);
    if (!entry.changed()) result.action = unchangedAction(entry, result);
    else if (entry.onlyRaised() || result.maximumBeyondRange)
        result.action = result.after != result.before ? EntryAction::set : EntryAction::kept;
    else result.action = EntryAction::set;
    result.read = entry.columns.front().sql.read;
    if (const auto largest = entry.largest(); largest && *largest > 0)
        result.rangeUsed = result.after <= 0 ? 0.0 : static_cast<double>(result.after) / *largest;
    if (result.maximumBeyondRange) result.rangeUsed = shareOfGeneratorRange(*result.maximumBeyondRange);
    result.range = rangeVerdictOf(result.rangeUsed);
    result.findings = findingsOf(entry, result);
}

}  // namespace qv::resync
