#include "resync/EntryRunner.h"

#include "db/StatementRunner.h"
#include "resync/AttachmentStatements.h"
#include "resync/EntryStatements.h"
#include "resync/IntegerText.h"
#include "resync/ReadingTogether.h"
#include "resync/Refusals.h"
#include "resync/TextKeyStatements.h"
#include "resync/Verdicts.h"
#include "resync/WindowStatements.h"

#include <algorithm>

namespace qv::resync {
namespace {

// What a statement returned, as the facts of a result; a generator it did
// not change stands where it was read.
EntryResult factsOf(const EntryOutcome& outcome)
{
    EntryResult result;
    result.before = outcome.before.value_or(0);
    result.maximum = outcome.maximum;
    result.maximumBeyondRange = outcome.maximumBeyondRange;
    result.columnMaxima = outcome.columnMaxima;
    result.after = outcome.after.value_or(result.before);
    return result;
}

// A generator whose next value passes the maximum, and not by more than its
// step, is left as it stands: setting it would only move it within its step.
bool standsInLine(const PlannedEntry& entry, const EntryResult& read)
{
    return stateOf(entry, read.before, read.maximum) == GeneratorState::inLine;
}

}  // namespace

void EntryRunner::setAsTheWindowDoes(const PlannedEntry& entry)
{
    const db::Row row = runner_.readRow(readingStatement(entry));
    const std::string maximum = withoutBlanks(row.textNamed("ULTIMO_ID").value_or(""));
    if (!integerIn(maximum)) throw notAnInteger(maximumOf(entry), maximum);
    runner_.execute(settingStatement(entry.generatorInSql, maximum));
}

std::string EntryRunner::statementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    return entry.onlyRaised() ? raising(entry).sql : settingStatementFor(entry, maximum);
}

std::string EntryRunner::settingStatementFor(const PlannedEntry& entry, std::int64_t maximum) const
{
    if (!entry.identity) return settingStatement(entry.generatorInSql, std::to_string(maximum));
    const std::optional<std::int64_t> restart = rules_.identityRestartValue(maximum, entry.increment);
    if (!restart)
        throw refused(entry, ValueProblem::identityBeyondBigint, ValueOwner::identityColumn, std::to_string(maximum));
    return identityRestartStatement(entry.columns.front().sql, *restart);
}

void EntryRunner::checkDialectCarries(const PlannedEntry& entry, std::int64_t maximum) const
{
    const std::int64_t largest = rules_.largestValueProgramsReceive();
    if (maximum <= largest) return;
    throw refused(entry, ValueProblem::beyondDialectOne, ValueOwner::columnMaximum, std::to_string(maximum), largest);
}

// An identity column is restarted by DDL, which others' inserts in flight
// may outlive with keys numbered from before: only where no one else is
// attached.
void EntryRunner::checkAloneForRestart(const PlannedEntry& entry)
{
    const auto others = runner_.readRowNow(otherClientsStatement()).integerAt(0).value_or(0);
    if (others == 0) return;
    throw refused(entry, ValueProblem::identityWithOthersThere, ValueOwner::identityColumn, {}, others);
}

EntryOutcome EntryRunner::readOnly(const EntryStatement& statement)
{
    return statement.decode(runner_.readRow(statement.sql));
}

EntryOutcome EntryRunner::change(const EntryStatement& statement)
{
    return statement.decode(runner_.executeReturningRow(statement.sql));
}

EntryResult EntryRunner::readAndAct(const PlannedEntry& entry)
{
    if (entry.source == ties::TieSource::list && entry.columns.front().holdsText)
        return readThenAct(entry, readTextKey(entry));
    if (entry.hasWideColumn()) return readThenAct(entry, factsOf(readOnly(currentAndMaximum(entry))));
    if (entry.handling == Handling::raise) {
        // A plain raise cannot say the value before, and on dialect 1 its
        // maximum is checked first: both are read beforehand.
        std::optional<std::int64_t> before;
        if (entry.plainQueries) {
            const EntryOutcome read = readOnly(currentAndMaximum(entry));
            before = read.before;
            checkDialectCarries(entry, read.maximum);
        }
        const EntryStatement raise = raising(entry);
        EntryOutcome raised = change(raise);
        if (!raised.before) raised.before = before;
        EntryResult result = factsOf(raised);
        result.statement = raise.sql;
        return judged(entry, std::move(result));
    }
    EntryResult result = factsOf(readOnly(currentAndMaximum(entry)));
    result.statement = statementFor(entry, result.maximum);
    if (entry.changed() && !standsInLine(entry, result)) {
        checkDialectCarries(entry, result.maximum);
        if (entry.identity && !entry.onlyRaised()) checkAloneForRestart(entry);
        runner_.execute(result.statement);
        result.after = result.maximum;
    }
    return judged(entry, std::move(result));
}

// A key of text is ordered as text ('9' after '10'), so its largest value in
// text order may lie below a stored whole number: the generator follows the
// largest whole number instead, and where none is stored, the largest value,
// once it proves an integer.
EntryResult EntryRunner::readTextKey(const PlannedEntry& entry)
{
    const auto reading = currentAndTextMaximum(entry);
    const TextKeyReading read = reading.decode(runner_.readRow(reading.sql));
    const auto whole = largestWholeNumber(entry.columns.front().sql);
    EntryResult result;
    result.before = read.before;
    result.after = read.before;  // until a change says otherwise
    const std::string textMaximum = withoutBlanks(read.largestText);
    if (const auto number = whole.decode(runner_.readRow(whole.sql))) {
        result.maximum = *number;
        if (integerIn(textMaximum) != number) result.textOrderMaximum = textMaximum;
    } else if (const auto integer = integerIn(read.largestText)) {
        result.maximum = *integer;
    } else {
        throw notAnInteger(maximumOf(entry), read.largestText);
    }
    result.columnMaxima = {result.maximum};
    return result;
}

// Read first, then changed: a key of text, whose largest whole number is
// found by a query of its own, or columns wider than a generator, whose
// maxima are checked to fit before anything is changed. A raise then adds up
// to the maximum in the statement that reads the generator.
EntryResult EntryRunner::readThenAct(const PlannedEntry& entry, EntryResult read)
{
    EntryResult result = std::move(read);
    const bool changes = entry.changed() && !result.maximumBeyondRange && !standsInLine(entry, result);
    if (!result.maximumBeyondRange)
        result.statement =
            entry.onlyRaised() ? raisingTo(entry, result.maximum).sql : settingStatementFor(entry, result.maximum);
    if (changes) checkDialectCarries(entry, result.maximum);
    if (changes && entry.handling == Handling::raise) {
        const EntryOutcome raised = change(raisingTo(entry, result.maximum));
        if (raised.before) result.before = *raised.before;
        result.after = raised.after.value_or(result.before);
    } else if (changes) {
        runner_.execute(result.statement);
        result.after = result.maximum;
    }
    return judged(entry, std::move(result));
}

std::vector<std::optional<EntryResult>> EntryRunner::readAndActTogether(std::span<const PlannedEntry* const> entries)
{
    const bool anyChanges =
        std::any_of(entries.begin(), entries.end(), [](const PlannedEntry* entry) { return entry->changed(); });
    const SharedStatement together = readingTogether(entries);
    const std::vector<db::Row> rows =
        anyChanges ? runner_.executeReturningRows(together.sql) : runner_.readRows(together.sql);
    const std::vector<std::optional<EntryOutcome>> outcomes = together.decode(rows);
    std::vector<std::optional<EntryResult>> results(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!outcomes[i]) continue;
        EntryResult result = factsOf(*outcomes[i]);
        result.statement = statementFor(*entries[i], result.maximum);
        results[i] = judged(*entries[i], std::move(result));
    }
    return results;
}

}  // namespace qv::resync
