#include "resync/ReadingTogether.h"

#include "resync/IndexSearch.h"
#include "resync/Refusals.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace qv::resync {
namespace {

using Entries = std::span<const PlannedEntry* const>;

// How often a set in a shared statement adds what is still missing before it
// is left to a statement of its own.
constexpr std::size_t settlingTries = 8;

// The shared statement's codes for what it does to an entry (CHANGE_RULE).
constexpr const char* setRule = "1";
constexpr const char* raiseRule = "2";

// The block's own variables, besides the search's: K, the column among all the
// statement's; J, the column among the entry's.
constexpr const char* ownVariables = "DECLARE K INTEGER; DECLARE J INTEGER; DECLARE COLUMN_COUNT INTEGER; "
                                     "DECLARE CHANGE_RULE SMALLINT; DECLARE TRIES INTEGER; ";

std::string number(std::size_t value)
{
    return std::to_string(value);
}

// "CASE ENTRY_NO WHEN 1 THEN a WHEN 2 THEN b … END" over the entries, for those with
// a value; NULL for the others. Only the branch taken is computed.
template <class Value>
std::string byEntry(Entries entries, const Value& value)
{
    std::string psql = "CASE ENTRY_NO";
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const std::string each = value(*entries[i]); !each.empty())
            psql += " WHEN " + number(i + 1) + " THEN " + each;
    return psql + " ELSE NULL END";
}

// The entry's generator moved by the increment, as GEN_ID gives it.
auto drawn(const std::string& increment)
{
    return [increment](const PlannedEntry& entry) { return "GEN_ID(" + entry.generatorInSql + ", " + increment + ")"; };
}

// The difference to the maximum from the value last seen, for the entries of that change.
auto addedFrom(Handling change, const std::string& seen)
{
    return [change, seen](const PlannedEntry& entry) {
        return entry.handling == change ? "GEN_ID(" + entry.generatorInSql + ", KEY_MAXIMUM - " + seen + ")"
                                        : std::string();
    };
}

// An entry's code; none for one the statement only reads.
std::string changeRuleOf(const PlannedEntry& entry)
{
    if (entry.handling == Handling::set) return setRule;
    return entry.handling == Handling::raise ? raiseRule : "";
}

bool anyHandled(Entries entries, Handling handling)
{
    return std::any_of(entries.begin(), entries.end(),
                       [handling](const PlannedEntry* entry) { return entry->handling == handling; });
}

std::size_t widestOf(Entries entries)
{
    std::size_t widest = 0;
    for (const PlannedEntry* entry : entries) widest = std::max(widest, entry->columns.size());
    return widest;
}

// COLUMN_COUNT, the entry's columns; 1 where each has one.
std::string columnCount(Entries entries, std::size_t widest)
{
    if (widest < 2) return "1";
    return byEntry(entries, [](const PlannedEntry& entry) { return number(entry.columns.size()); });
}

// K, the entry's column J among all the statement's columns; with one column
// each, an entry's column is its own place.
std::string statementColumn(Entries entries, std::size_t widest)
{
    if (widest < 2) return "ENTRY_NO";
    std::string column = "CASE ENTRY_NO";
    std::size_t before = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        column += " WHEN " + number(i + 1) + " THEN " + number(before);
        before += entries[i]->columns.size();
    }
    return column + " END + J";
}

// Where entries have several columns, MAXIMUM_1 … are cleared for each entry.
std::string clearedMaxima(std::size_t widest)
{
    std::string psql;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column)
        psql += eachMaximumColumn(column - 1) + " = NULL; ";
    return psql;
}

// Where entries have several columns, column J's largest value kept in its own MAXIMUM_J.
std::string keptMaximum(std::size_t widest)
{
    std::string psql;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column)
        psql += std::string(column == 1 ? "IF" : "ELSE IF") + " (J = " + number(column) + ") THEN " +
                eachMaximumColumn(column - 1) + " = FOUND_MAX; ";
    return psql;
}

// The queries of columns first to end (K counts from 1), chosen by halving
// the range of K: a few comparisons a probe, where a chain would make one for
// every column before it.
std::string queryAmong(const std::vector<std::string>& queries, std::size_t first, std::size_t end)
{
    if (end - first == 1) return queries[first];
    const std::size_t middle = first + (end - first) / 2;
    return "IF (K <= " + number(middle) + ") THEN " + queryAmong(queries, first, middle) + "ELSE " +
           queryAmong(queries, middle, end);
}

// The query that finds column K's largest value: a probe of the index search
// into FOUND_KEY, or the whole column's MAX() into FOUND_MAX.
std::string queryByColumn(Entries entries)
{
    std::vector<std::string> queries;
    for (const PlannedEntry* entry : entries)
        for (const PlannedColumn& planned : entry->columns)
            queries.push_back(planned.sql.read == MaximumRead::index ? probeOf(planned.sql)
                                                                     : wholeMaximumInto(planned.sql, "FOUND_MAX"));
    return queryAmong(queries, 0, queries.size());
}

// Each of the entry's columns searched in turn (J) into KEY_MAXIMUM, the largest.
std::string columnsSearched(Entries entries, std::size_t widest)
{
    std::string psql = "J = 1; WHILE (J <= COLUMN_COUNT) DO BEGIN ";
    psql += "K = " + statementColumn(entries, widest) + "; ";
    psql += searchIntoFoundMax(queryByColumn(entries));
    psql += keptMaximum(widest);
    psql += "KEY_MAXIMUM = CASE WHEN COLUMN_COUNT = 1 OR FOUND_MAX > KEY_MAXIMUM THEN FOUND_MAX ELSE KEY_MAXIMUM END; ";
    psql += "J = J + 1; END ";
    return psql;
}

// A set adds the difference to the value it last saw and checks what the
// generator then holds: a run or a client that moved it meanwhile is
// corrected for, so that two runs at once never add one difference twice. One
// that will not settle is left for its absolute setting statement, alone.
std::string settled(Entries entries)
{
    std::string psql = "IF (CHANGE_RULE = " + std::string(setRule) + ") THEN BEGIN TRIES = 0; ";
    psql += "WHILE (VALUE_AFTER <> KEY_MAXIMUM AND TRIES < " + number(settlingTries) + ") DO BEGIN ";
    psql += "VALUE_AFTER = " + byEntry(entries, addedFrom(Handling::set, "VALUE_AFTER")) + "; TRIES = TRIES + 1; END ";
    psql += "IF (VALUE_AFTER <> KEY_MAXIMUM) THEN FAILED = 1; END ";
    return psql;
}

// A raise reads the generator again right before it adds, and says what it saw.
std::string raised(Entries entries)
{
    std::string psql = "IF (CHANGE_RULE = " + std::string(raiseRule) + ") THEN BEGIN ";
    psql += "GENERATOR_VALUE = " + byEntry(entries, drawn("0")) + "; VALUE_AFTER = GENERATOR_VALUE; ";
    psql += "IF (KEY_MAXIMUM > GENERATOR_VALUE) THEN VALUE_AFTER = " +
            byEntry(entries, addedFrom(Handling::raise, "GENERATOR_VALUE")) + "; END ";
    return psql;
}

// Each entry is changed by its own rule (CHANGE_RULE); GEN_ID is drawn for
// the entries the run changes alone.
std::string changed(Entries entries)
{
    const bool sets = anyHandled(entries, Handling::set);
    const bool raises = anyHandled(entries, Handling::raise);
    std::string psql = "VALUE_AFTER = GENERATOR_VALUE; ";
    if (sets || raises) psql += "CHANGE_RULE = " + byEntry(entries, changeRuleOf) + "; ";
    if (sets) psql += settled(entries);
    if (raises) psql += raised(entries);
    return psql;
}

// The entry's generator read, its columns searched and its change made, in a
// block of its own: a failure there (FAILED) is the entry's alone.
std::string entryWork(Entries entries, std::size_t widest)
{
    std::string psql = "BEGIN ";
    psql += "GENERATOR_VALUE = " + byEntry(entries, drawn("0")) + "; ";
    psql += columnsSearched(entries, widest);
    psql += changed(entries);
    psql += "WHEN ANY DO FAILED = 1; END ";
    return psql;
}

// The search and the change are written once, for every entry in turn (ENTRY_NO),
// each of its columns in turn (J, K among all the statement's columns); only
// what names an entry's own generator, table and column is written per entry,
// so that the statement compiles little more than one query per column.
std::string readingTogetherSql(Entries entries)
{
    const std::size_t widest = widestOf(entries);
    std::string sql = "EXECUTE BLOCK RETURNS (ENTRY_NO INTEGER, FAILED SMALLINT, GENERATOR_VALUE BIGINT, "
                      "KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT" +
                      eachMaximum(widest) + ") AS ";
    sql += ownVariables + variablesThenBegin(true);
    sql += "ENTRY_NO = 1; WHILE (ENTRY_NO <= " + number(entries.size()) + ") DO BEGIN ";
    sql += "FAILED = 0; VALUE_AFTER = NULL; KEY_MAXIMUM = 0; CHANGE_RULE = 0; " + clearedMaxima(widest);
    sql += "COLUMN_COUNT = " + columnCount(entries, widest) + "; ";
    sql += entryWork(entries, widest);
    sql += "SUSPEND; ENTRY_NO = ENTRY_NO + 1; END END";
    return sql;
}

}  // namespace

// A row for each entry: ENTRY_NO (its place, from 1), FAILED, GENERATOR_VALUE,
// KEY_MAXIMUM, VALUE_AFTER, then with several columns each one's MAXIMUM_1 ….
SharedStatement readingTogether(std::span<const PlannedEntry* const> entries)
{
    return {readingTogetherSql(entries), [entries](const std::vector<db::Row>& rows) {
                std::vector<std::optional<EntryOutcome>> outcomes(entries.size());
                for (const db::Row& row : rows) {
                    const auto place = std::get_if<std::int64_t>(&row.valueNamed("ENTRY_NO"));
                    const auto failed = std::get_if<std::int64_t>(&row.valueNamed("FAILED"));
                    if (!place || *place < 1 || *place > static_cast<std::int64_t>(entries.size()) || !failed ||
                        *failed != 0)
                        continue;
                    const PlannedEntry& entry = *entries[static_cast<std::size_t>(*place - 1)];
                    EntryOutcome outcome;
                    outcome.before = integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry));
                    outcome.maximum = integerOrRefuse(row, "KEY_MAXIMUM", maximumOf(entry));
                    if (entry.changed()) outcome.after = integerOrRefuse(row, "VALUE_AFTER", currentValueOf(entry));
                    outcome.columnMaxima = columnMaximaIn(row, entry, outcome.maximum);
                    outcomes[static_cast<std::size_t>(*place - 1)] = std::move(outcome);
                }
                return outcomes;
            }};
}

}  // namespace qv::resync
