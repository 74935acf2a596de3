#include "resync/EntryStatements.h"

#include "resync/IndexSearch.h"
#include "resync/IntegerText.h"
#include "resync/PlainQueries.h"
#include "resync/Refusals.h"

#include <algorithm>
#include <variant>

namespace qv::resync {
namespace {

bool searchesAnIndex(const PlannedEntry& entry)
{
    return std::any_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.sql.read == MaximumRead::index; });
}

// KEY_MAXIMUM: the largest of the columns' largest values; numbered
// downward, the smallest of their smallest.
std::string maximaIntoKeyMaximum(const PlannedEntry& entry)
{
    if (entry.columns.size() == 1) return maximumInto(entry.columns.front().sql, "KEY_MAXIMUM", boundOf(entry));
    const char* passes = entry.downward ? " < " : " > ";
    std::string psql = "KEY_MAXIMUM = 0; ";
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        const std::string each = eachMaximumColumn(i);
        psql += maximumInto(entry.columns[i].sql, each, boundOf(entry)) + "IF (" + each + passes +
                "KEY_MAXIMUM) THEN KEY_MAXIMUM = " + each + "; ";
    }
    return psql;
}

// A raise adds the difference only where the generator lags (its next value
// would not pass the maximum), in the statement that read the generator's
// value and the maximum, so that values handed out meanwhile by others are
// neither lost nor repeated.
std::string raisedByTheDifference(const PlannedEntry& entry)
{
    // Numbered downward, it lags while its next value does not pass below the bound.
    std::string lags = entry.downward ? "KEY_MAXIMUM < GENERATOR_VALUE" : "KEY_MAXIMUM > GENERATOR_VALUE";
    if (entry.increment > 1) lags += " AND KEY_MAXIMUM - GENERATOR_VALUE >= " + std::to_string(entry.increment);
    if (entry.increment < -1) lags += " AND KEY_MAXIMUM - GENERATOR_VALUE <= " + std::to_string(entry.increment);
    // Read again right before the difference is added: what the search took
    // meanwhile is not added to twice, and the report says what was seen.
    return "GENERATOR_VALUE = GEN_ID(" + entry.generatorInSql + ", 0); VALUE_AFTER = GENERATOR_VALUE; IF (" + lags +
           ") THEN VALUE_AFTER = GEN_ID(" + entry.generatorInSql + ", KEY_MAXIMUM - GENERATOR_VALUE); ";
}

// One entry's work alone: its generator's value (the search's start), its
// maxima, then, for a raise, the raise.
std::string entryBody(const PlannedEntry& entry, bool raises)
{
    const std::string& generator = entry.generatorInSql;
    std::string psql = "GENERATOR_VALUE = GEN_ID(" + generator + ", 0); " + maximaIntoKeyMaximum(entry);
    if (raises) psql += raisedByTheDifference(entry);
    return psql;
}

std::string currentAndMaximumSql(const PlannedEntry& entry)
{
    if (entry.columns.size() == 1 && !searchesAnIndex(entry)) {
        const ColumnInSql& key = entry.columns.front().sql;
        const std::string column = key.table + "." + key.column;
        // A column the catalogue shows holding whole numbers gives its maximum
        // in its own type (a DOUBLE PRECISION on dialect 1 read exactly); one
        // it does not describe, or one wider than a generator (which a client
        // of Firebird 3 takes from a Firebird 4 server only as text), as the
        // server writes it.
        const PlannedColumn& planned = entry.columns.front();
        const std::string none = planned.largest && !planned.wide ? "0" : "'0'";
        const std::string bound = boundOf(entry);
        return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE, CASE WHEN " + bound + "(" + column +
               ") IS NULL THEN " + none + " ELSE " + bound + "(" + column + ") END AS KEY_MAXIMUM FROM " + key.table;
    }
    if (entry.plainQueries) return plainReading(entry);
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT" + eachMaximum(entry.columns.size()) +
           ") AS " + variablesThenBegin(searchesAnIndex(entry)) + entryBody(entry, false) + "SUSPEND; END";
}

std::string raisingSql(const PlannedEntry& entry)
{
    if (entry.plainQueries) return plainRaising(entry);
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT" +
           eachMaximum(entry.columns.size()) + ") AS " + variablesThenBegin(searchesAnIndex(entry)) +
           entryBody(entry, true) + "SUSPEND; END";
}

std::string raisingToSql(const PlannedEntry& entry, std::int64_t maximum)
{
    const std::string& generator = entry.generatorInSql;
    if (entry.plainQueries) return plainRaisingTo(entry, maximum);
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT) AS BEGIN "
           "GENERATOR_VALUE = GEN_ID(" +
           generator + ", 0); KEY_MAXIMUM = " + std::to_string(maximum) + "; " + raisedByTheDifference(entry) +
           "SUSPEND; END";
}

// A whole number written in digits alone, with an optional minus sign: what
// the server writes for an integer of any width.
bool isWholeNumber(const std::string& text)
{
    const std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
    return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// Columns wider than a generator: each maximum as the server writes it; one
// beyond BIGINT is kept as its digits, for BIGINT's largest value.
void readWideMaxima(const db::Row& row, const PlannedEntry& entry, EntryOutcome& outcome)
{
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        const std::string column = entry.columns.size() == 1 ? "KEY_MAXIMUM" : eachMaximumColumn(i);
        const db::Column::Value& value = row.valueNamed(column);
        const std::string text = withoutBlanks(row.textNamed(column).value_or(""));
        std::int64_t maximum = INT64_MAX;
        if (const auto* integer = std::get_if<std::int64_t>(&value))
            maximum = *integer;
        else if (const auto written = integerIn(text))
            maximum = *written;
        else if (!isWholeNumber(text))
            throw notAnInteger(maximumOf(entry), text);
        else if (text.front() == '-')
            throw belowGeneratorRange(entry, text);
        else if (!outcome.maximumBeyondRange)
            outcome.maximumBeyondRange = text;
        outcome.columnMaxima.push_back(maximum);
    }
    outcome.maximum = *std::max_element(outcome.columnMaxima.begin(), outcome.columnMaxima.end());
}

// A plain query cannot tell the value before (see plainRaising).
std::optional<std::int64_t> beforeIn(const db::Row& row, const PlannedEntry& entry)
{
    if (entry.plainQueries) return std::nullopt;
    return integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry));
}

}  // namespace

EntryStatement currentAndMaximum(const PlannedEntry& entry)
{
    return {currentAndMaximumSql(entry), [&entry](const db::Row& row) {
                EntryOutcome outcome;
                outcome.before = integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry));
                if (entry.hasWideColumn()) {
                    readWideMaxima(row, entry, outcome);
                    return outcome;
                }
                outcome.maximum = integerOrRefuse(row, "KEY_MAXIMUM", maximumOf(entry));
                outcome.columnMaxima = columnMaximaIn(row, entry, outcome.maximum);
                return outcome;
            }};
}

EntryStatement raising(const PlannedEntry& entry)
{
    return {raisingSql(entry), [&entry](const db::Row& row) {
                EntryOutcome outcome;
                outcome.before = beforeIn(row, entry);
                outcome.maximum = integerOrRefuse(row, "KEY_MAXIMUM", maximumOf(entry));
                outcome.after = integerOrRefuse(row, "VALUE_AFTER", currentValueOf(entry));
                outcome.columnMaxima = columnMaximaIn(row, entry, outcome.maximum);
                return outcome;
            }};
}

EntryStatement raisingTo(const PlannedEntry& entry, std::int64_t maximum)
{
    return {raisingToSql(entry, maximum), [&entry, maximum](const db::Row& row) {
                EntryOutcome outcome;
                outcome.before = beforeIn(row, entry);
                outcome.maximum = maximum;
                outcome.after = integerOrRefuse(row, "VALUE_AFTER", currentValueOf(entry));
                return outcome;
            }};
}

DecodedStatement<db::Row, std::int64_t> generatorValue(const PlannedEntry& entry)
{
    return {"SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE FROM RDB$DATABASE",
            [&entry](const db::Row& row) { return integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry)); }};
}

std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue)
{
    return "ALTER TABLE " + column.table + " ALTER COLUMN " + column.column + " RESTART WITH " +
           std::to_string(restartValue);
}

}  // namespace qv::resync
