#include "resync/Statements.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <variant>

namespace qv::resync {

std::string readingStatement(const PlannedEntry& entry)
{
    const ColumnInSql& key = entry.columns.front().sql;
    const std::string column = key.table + "." + key.column;
    return "SELECT CASE WHEN MAX(" + column + ") IS NULL THEN '0' ELSE MAX(" + column + ") END AS ULTIMO_ID FROM " +
           key.table;
}

std::string settingStatement(const std::string& generator, const std::string& value)
{
    return "SET GENERATOR " + generator + " TO " + value;
}

namespace {

constexpr const char* largestBigint = "9223372036854775807";
constexpr const char* largestStep = "4611686018427387904";
constexpr const char* searchVariables =
    "DECLARE FOUND_MAX BIGINT; DECLARE LOW_KEY BIGINT; DECLARE HIGH_KEY BIGINT; DECLARE PROBE_AT BIGINT; DECLARE FOUND_KEY BIGINT; "
    "DECLARE STEP_SIZE BIGINT; DECLARE CLIMBING SMALLINT; DECLARE LEAST_KEY BIGINT; ";

// The index search, around a probe that leaves in FOUND_KEY the smallest stored
// value at or above PROBE_AT (or a column's whole MAX() in FOUND_MAX, which ends the
// search); the column's largest value, or 0 for none, ends in FOUND_MAX.
//
// Firebird finds MAX() through a descending index only, and key columns have
// ascending ones, so MAX() reads every row; the search goes down the
// ascending index instead, a few index pages a probe. It starts at the
// generator's value, GENERATOR_VALUE: a probe there and one above it prove a
// generator in line. From there it gallops, in steps (STEP_SIZE) that double, up
// past the largest value (CLIMBING) or down to a stored one, then halves the gap
// between LOW_KEY, always a stored value, and HIGH_KEY, above which nothing is
// stored. Its cost grows with the distance between the generator and the
// maximum, and its result never depends on that start: each probe gives a
// stored value or proves that none lies above a point. Each sum is guarded
// against overflow (a CASE computes only the branch it takes); NULLs never
// match. Firebird 3 keys BIGINT's least value out of place in an index (a
// search from it starts near 0), so probes go no lower than one above it,
// LEAST_KEY; only where nothing is stored from there is that value itself looked
// for, as the last probe, which then finds it at its own key or nothing.
std::string searchIntoFoundMax(const std::string& probe)
{
    return "PROBE_AT = GENERATOR_VALUE; IF (PROBE_AT < LEAST_KEY) THEN PROBE_AT = LEAST_KEY; LOW_KEY = NULL; HIGH_KEY = " +
           std::string(largestBigint) +
           "; STEP_SIZE = 1; CLIMBING = 1; FOUND_MAX = NULL; "
           "WHILE (PROBE_AT IS NOT NULL) DO BEGIN FOUND_KEY = NULL; " +
           probe +
           "IF (FOUND_MAX IS NOT NULL) THEN PROBE_AT = NULL; ELSE BEGIN "
           "IF (FOUND_KEY IS NOT NULL) THEN LOW_KEY = FOUND_KEY; ELSE IF (PROBE_AT > LEAST_KEY) THEN BEGIN HIGH_KEY = PROBE_AT - 1; CLIMBING = 0; END "
           "IF (STEP_SIZE < " +
           std::string(largestStep) +
           ") THEN STEP_SIZE = STEP_SIZE * 2; "
           "PROBE_AT = CASE WHEN PROBE_AT < LEAST_KEY THEN NULL "
           "WHEN LOW_KEY IS NULL AND PROBE_AT = LEAST_KEY THEN LEAST_KEY - 1 "
           "WHEN LOW_KEY IS NULL THEN CASE WHEN HIGH_KEY <= LEAST_KEY + STEP_SIZE - 1 THEN LEAST_KEY ELSE HIGH_KEY - STEP_SIZE + 1 END "
           "WHEN LOW_KEY >= HIGH_KEY THEN NULL "
           "WHEN CLIMBING = 1 THEN CASE WHEN LOW_KEY >= HIGH_KEY - STEP_SIZE THEN HIGH_KEY ELSE LOW_KEY + STEP_SIZE END "
           "WHEN LOW_KEY < 0 AND HIGH_KEY >= 0 THEN 0 "
           "ELSE LOW_KEY + (HIGH_KEY - LOW_KEY) / 2 + 1 END; "
           "END END "
           "IF (FOUND_MAX IS NULL) THEN FOUND_MAX = COALESCE(LOW_KEY, 0); ";
}

std::string probeOf(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT FIRST 1 " + column + " FROM " + key.table + " WHERE " + column + " >= :PROBE_AT ORDER BY " + column +
           " INTO :FOUND_KEY; ";
}

// The aggregate of an entry's bound: the largest key, or the smallest for
// keys numbered downward.
const char* boundOf(const PlannedEntry& entry)
{
    return entry.downward ? "MIN" : "MAX";
}

std::string wholeMaximumInto(const ColumnInSql& key, const std::string& variable, const char* bound = "MAX")
{
    const std::string column = key.table + "." + key.column;
    return "SELECT COALESCE(" + std::string(bound) + "(" + column + "), 0) FROM " + key.table + " INTO :" + variable +
           "; ";
}

// PSQL that leaves the column's largest value (its smallest, numbered
// downward), or 0 for none, in the variable.
std::string maximumInto(const ColumnInSql& key, const std::string& variable, const char* bound = "MAX")
{
    if (key.read == MaximumRead::scan) return wholeMaximumInto(key, variable, bound);
    return searchIntoFoundMax(probeOf(key)) + variable + " = FOUND_MAX; ";
}

bool searchesAnIndex(const PlannedEntry& entry)
{
    return std::any_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.sql.read == MaximumRead::index; });
}

// Column place's (from 0) own largest value, where an entry has several columns.
std::string eachMaximumColumn(std::size_t place)
{
    return "MAXIMUM_" + std::to_string(place + 1);
}

std::string eachMaximum(std::size_t columns)
{
    if (columns < 2) return "";
    std::string outputs;
    for (std::size_t i = 0; i < columns; ++i) outputs += ", " + eachMaximumColumn(i) + " BIGINT";
    return outputs;
}

// The block's variables and its start; the search's ones only where it searches.
std::string variablesThenBegin(bool searchesAnIndex)
{
    if (!searchesAnIndex) return "BEGIN ";
    return std::string(searchVariables) + "BEGIN LEAST_KEY = -" + largestBigint + "; ";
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

// How often a set in a shared statement adds what is still missing before it
// is left to a statement of its own.
constexpr std::size_t settlingTries = 8;

// The shared statement's codes for what it does to an entry (CHANGE_RULE).
constexpr const char* setRule = "1";
constexpr const char* raiseRule = "2";

// An entry's code; none for one the statement only reads.
std::string changeRuleOf(const PlannedEntry& entry)
{
    if (entry.handling == Handling::set) return setRule;
    return entry.handling == Handling::raise ? raiseRule : "";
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

// Plain queries, for a database of SQL dialect 1, which refuses a PSQL block
// that declares a BIGINT, and for columns wider than a generator, whose values
// no BIGINT variable holds: KEY_MAXIMUM and, with several columns, each one's
// largest value, over RDB$DATABASE. A wider column gives its maximum as text,
// which a client of Firebird 3 takes from a Firebird 4 server (it knows no
// INT128); with several, the program finds the largest and KEY_MAXIMUM is NULL.
std::string wholeMaxima(const PlannedEntry& entry)
{
    const std::string bound = boundOf(entry);
    const auto maximumOf = [&bound](const PlannedColumn& planned) {
        const ColumnInSql& key = planned.sql;
        const std::string maximum =
            "(SELECT COALESCE(" + bound + "(" + key.table + "." + key.column + "), 0) FROM " + key.table + ")";
        return planned.wide ? "CAST(" + maximum + " AS VARCHAR(40))" : maximum;
    };
    if (entry.columns.size() == 1) return maximumOf(entry.columns.front()) + " AS KEY_MAXIMUM";
    if (entry.hasWideColumn()) {
        std::string each;
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            each += ", " + maximumOf(entry.columns[i]) + " AS " + eachMaximumColumn(i);
        return "CAST(NULL AS VARCHAR(40)) AS KEY_MAXIMUM" + each;
    }
    std::string largest = std::string(entry.downward ? "MINVALUE" : "MAXVALUE") + "(0";
    std::string each;
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        largest += ", " + maximumOf(entry.columns[i]);
        each += ", " + maximumOf(entry.columns[i]) + " AS " + eachMaximumColumn(i);
    }
    return largest + ") AS KEY_MAXIMUM" + each;
}

// With several columns, each one's largest value, from the inner query M.
std::string eachMaximumOfM(const PlannedEntry& entry)
{
    std::string each;
    for (std::size_t i = 0; entry.columns.size() > 1 && i < entry.columns.size(); ++i)
        each += ", M." + eachMaximumColumn(i);
    return each;
}

// Raises by the difference, when positive, in the query that reads the
// generator for it: values handed out meanwhile are neither lost nor
// repeated. Firebird keeps no order among a query's expressions, so the value
// before that GENERATOR_VALUE gives may already be the one after: the caller reads
// it beforehand.
std::string plainRaise(const PlannedEntry& entry, const std::string& maxima, const std::string& each)
{
    const std::string& generator = entry.generatorInSql;
    const std::string difference = "M.KEY_MAXIMUM - GEN_ID(" + generator + ", 0)";
    const char* passes = entry.downward ? " <= " : " >= ";
    const std::string raise = entry.increment > 1 || entry.increment < -1
                                  ? "CASE WHEN " + difference + passes + std::to_string(entry.increment) + " THEN " +
                                        difference + " ELSE 0 END"
                                  : std::string(entry.downward ? "MINVALUE(" : "MAXVALUE(") + difference + ", 0)";
    return "SELECT M.GENERATOR_VALUE, M.KEY_MAXIMUM, GEN_ID(" + generator + ", " + raise + ") AS VALUE_AFTER" + each +
           " FROM (SELECT GEN_ID(" + generator + ", 0) AS GENERATOR_VALUE, " + maxima + " FROM RDB$DATABASE) M";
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
    if (entry.plainQueries)
        return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE, " + wholeMaxima(entry) +
               " FROM RDB$DATABASE";
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT" + eachMaximum(entry.columns.size()) +
           ") AS " + variablesThenBegin(searchesAnIndex(entry)) + entryBody(entry, false) + "SUSPEND; END";
}

std::string raisingSql(const PlannedEntry& entry)
{
    if (entry.plainQueries) return plainRaise(entry, wholeMaxima(entry), eachMaximumOfM(entry));
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT" +
           eachMaximum(entry.columns.size()) + ") AS " + variablesThenBegin(searchesAnIndex(entry)) +
           entryBody(entry, true) + "SUSPEND; END";
}

// "CASE ENTRY_NO WHEN 1 THEN a WHEN 2 THEN b … END" over the entries, for those with
// a value; NULL for the others. Only the branch taken is computed.
template <class Value>
std::string byEntry(std::span<const PlannedEntry* const> entries, const Value& value)
{
    std::string psql = "CASE ENTRY_NO";
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const std::string each = value(*entries[i]); !each.empty())
            psql += " WHEN " + std::to_string(i + 1) + " THEN " + each;
    return psql + " ELSE NULL END";
}

// The query that finds column K's largest value: a probe of the index search
// into FOUND_KEY, or the whole column's MAX() into FOUND_MAX.
std::string queryByColumn(std::span<const PlannedEntry* const> entries)
{
    std::string psql;
    std::size_t k = 0;
    for (const PlannedEntry* entry : entries)
        for (const PlannedColumn& planned : entry->columns) {
            psql += (k == 0 ? "IF (K = " : "ELSE IF (K = ") + std::to_string(k + 1) + ") THEN ";
            ++k;
            psql += planned.sql.read == MaximumRead::index ? probeOf(planned.sql)
                                                           : wholeMaximumInto(planned.sql, "FOUND_MAX");
        }
    return psql;
}

// The search and the change are written once, for every entry in turn (ENTRY_NO),
// each of its columns in turn (J, K among all the statement's columns); only
// what names an entry's own generator, table and column is written per entry,
// so that the statement compiles little more than one query per column.
std::string readingTogetherSql(std::span<const PlannedEntry* const> entries)
{
    std::size_t widest = 0;
    for (const PlannedEntry* entry : entries) widest = std::max(widest, entry->columns.size());
    const auto number = [](std::size_t value) { return std::to_string(value); };
    // With one column each, an entry's column is its own place.
    std::string columns = "1";
    std::string column = "ENTRY_NO";
    if (widest > 1) {
        columns = byEntry(entries, [&](const PlannedEntry& entry) { return number(entry.columns.size()); });
        column = "CASE ENTRY_NO";
        std::size_t before = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            column += " WHEN " + number(i + 1) + " THEN " + number(before);
            before += entries[i]->columns.size();
        }
        column += " END + J";
    }
    const auto drawn = [](const std::string& increment) {
        return [increment](const PlannedEntry& entry) {
            return "GEN_ID(" + entry.generatorInSql + ", " + increment + ")";
        };
    };
    // The difference to the maximum from the value last seen, for the entries of that change.
    const auto addedFrom = [](Handling change, const std::string& seen) {
        return [change, seen](const PlannedEntry& entry) {
            return entry.handling == change ? "GEN_ID(" + entry.generatorInSql + ", KEY_MAXIMUM - " + seen + ")"
                                            : std::string();
        };
    };
    std::string maxima;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column)
        maxima += (column == 1 ? "IF (J = 1) THEN " + eachMaximumColumn(0) + " = FOUND_MAX; "
                               : "ELSE IF (J = " + number(column) + ") THEN " + eachMaximumColumn(column - 1) +
                                     " = FOUND_MAX; ");
    std::string resetMaxima;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column)
        resetMaxima += eachMaximumColumn(column - 1) + " = NULL; ";
    const bool sets = std::any_of(entries.begin(), entries.end(),
                                  [](const PlannedEntry* entry) { return entry->handling == Handling::set; });
    const bool raises = std::any_of(entries.begin(), entries.end(),
                                    [](const PlannedEntry* entry) { return entry->handling == Handling::raise; });
    // Each entry is changed by its own rule (CHANGE_RULE); GEN_ID is drawn for the entries the run changes alone. A set
    // adds the difference to the value it last saw and checks what the generator then holds: a run or a client that
    // moved it meanwhile is corrected for, so that two runs at once never add one difference twice. One that will not
    // settle is left for its absolute setting statement, alone.
    std::string change = "VALUE_AFTER = GENERATOR_VALUE; ";
    if (sets || raises) change += "CHANGE_RULE = " + byEntry(entries, changeRuleOf) + "; ";
    if (sets)
        change += "IF (CHANGE_RULE = " + std::string(setRule) +
                  ") THEN BEGIN TRIES = 0; "
                  "WHILE (VALUE_AFTER <> KEY_MAXIMUM AND TRIES < " +
                  number(settlingTries) +
                  ") DO BEGIN "
                  "VALUE_AFTER = " +
                  byEntry(entries, addedFrom(Handling::set, "VALUE_AFTER")) +
                  "; TRIES = TRIES + 1; END "
                  "IF (VALUE_AFTER <> KEY_MAXIMUM) THEN FAILED = 1; END ";
    // A raise reads the generator again right before it adds, and says what it saw.
    if (raises)
        change += "IF (CHANGE_RULE = " + std::string(raiseRule) +
                  ") THEN BEGIN GENERATOR_VALUE = " + byEntry(entries, drawn("0")) +
                  "; VALUE_AFTER = GENERATOR_VALUE; IF (KEY_MAXIMUM > GENERATOR_VALUE) THEN VALUE_AFTER = " +
                  byEntry(entries, addedFrom(Handling::raise, "GENERATOR_VALUE")) + "; END ";
    return "EXECUTE BLOCK RETURNS (ENTRY_NO INTEGER, FAILED SMALLINT, GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT" +
           eachMaximum(widest) +
           ") AS DECLARE K INTEGER; DECLARE J INTEGER; DECLARE COLUMN_COUNT INTEGER; "
           "DECLARE CHANGE_RULE SMALLINT; DECLARE TRIES INTEGER; " +
           variablesThenBegin(true) +
           "ENTRY_NO = 1; "
           "WHILE (ENTRY_NO <= " +
           number(entries.size()) +
           ") DO BEGIN "
           "FAILED = 0; VALUE_AFTER = NULL; KEY_MAXIMUM = 0; CHANGE_RULE = 0; " +
           resetMaxima + "COLUMN_COUNT = " + columns +
           "; "
           "BEGIN "
           "GENERATOR_VALUE = " +
           byEntry(entries, drawn("0")) +
           "; "
           "J = 1; "
           "WHILE (J <= COLUMN_COUNT) DO BEGIN "
           "K = " +
           column + "; " + searchIntoFoundMax(queryByColumn(entries)) + maxima +
           "KEY_MAXIMUM = CASE WHEN COLUMN_COUNT = 1 OR FOUND_MAX > KEY_MAXIMUM THEN FOUND_MAX ELSE KEY_MAXIMUM END; "
           "J = J + 1; END " +
           change +
           "WHEN ANY DO FAILED = 1; END "
           "SUSPEND; ENTRY_NO = ENTRY_NO + 1; END END";
}

std::string raisingToSql(const PlannedEntry& entry, std::int64_t maximum)
{
    const std::string& generator = entry.generatorInSql;
    if (entry.plainQueries) return plainRaise(entry, std::to_string(maximum) + " AS KEY_MAXIMUM", "");
    return "EXECUTE BLOCK RETURNS (GENERATOR_VALUE BIGINT, KEY_MAXIMUM BIGINT, VALUE_AFTER BIGINT) AS BEGIN "
           "GENERATOR_VALUE = GEN_ID(" +
           generator + ", 0); KEY_MAXIMUM = " + std::to_string(maximum) + "; " + raisedByTheDifference(entry) +
           "SUSPEND; END";
}

// Compared as digits, the longest first once leading zeros are off, so that
// no cast names a BIGINT (a database of SQL dialect 1 refuses one).
std::string largestWholeNumberSql(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    const std::string digits = "TRIM(LEADING '0' FROM TRIM(" + column + "))";
    return "SELECT FIRST 1 TRIM(" + column + ") AS WHOLE_MAXIMUM FROM " + key.table + " WHERE TRIM(" + column +
           ") SIMILAR TO '[0-9]{1,18}' ORDER BY CHAR_LENGTH(" + digits + ") DESC, " + digits + " DESC";
}

[[noreturn]] void refuse(const std::string& what, const std::string& value)
{
    throw notAnInteger(what, value);
}

std::string currentValueOf(const PlannedEntry& entry)
{
    return "O valor atual de " + entry.generator;
}

// An exact integer column as it came, a text (a CHAR key's maximum, or the
// '0' of a CASE) once it proves an integer.
std::int64_t integerOrRefuse(const db::Row& row, std::string_view column, const std::string& what)
{
    if (const auto* integer = std::get_if<std::int64_t>(&row.valueNamed(column))) return *integer;
    const std::string text = row.textNamed(column).value_or("");
    if (const auto integer = integerIn(text)) return *integer;
    refuse(what, text);
}

// Each column's largest value: KEY_MAXIMUM with one column, MAXIMUM_1 … with several.
std::vector<std::int64_t> columnMaximaIn(const db::Row& row, const PlannedEntry& entry, std::int64_t keyMaximum)
{
    if (entry.columns.size() == 1) return {keyMaximum};
    std::vector<std::int64_t> maxima;
    maxima.reserve(entry.columns.size());
    for (std::size_t i = 0; i < entry.columns.size(); ++i)
        maxima.push_back(integerOrRefuse(row, eachMaximumColumn(i), maximumOf(entry)));
    return maxima;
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
            refuse(maximumOf(entry), text);
        else if (text.front() == '-')
            throw ValueRefused(maximumOf(entry) + " (" + text +
                               ") fica abaixo da faixa de um generator; o generator não foi alterado.");
        else if (!outcome.maximumBeyondRange)
            outcome.maximumBeyondRange = text;
        outcome.columnMaxima.push_back(maximum);
    }
    outcome.maximum = *std::max_element(outcome.columnMaxima.begin(), outcome.columnMaxima.end());
}

// A plain query cannot tell the value before (see plainRaise).
std::optional<std::int64_t> beforeIn(const db::Row& row, const PlannedEntry& entry)
{
    if (entry.plainQueries) return std::nullopt;
    return integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry));
}

}  // namespace

ValueRefused notAnInteger(const std::string& what, const std::string& value)
{
    return ValueRefused(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
}

std::string maximumOf(const PlannedEntry& entry)
{
    return "O maior valor de " + entry.qualifiedColumn();
}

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

DecodedStatement<db::Row, std::int64_t> generatorValue(const PlannedEntry& entry)
{
    return {"SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE FROM RDB$DATABASE",
            [&entry](const db::Row& row) { return integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry)); }};
}

// MAX() alone, no CASE with a literal: the literal's character set, the
// connection's, would have the server convert a column without one (NONE)
// and refuse a byte no UTF-8 explains; as it is, those bytes arrive as stored.
DecodedStatement<db::Row, TextKeyReading> currentAndTextMaximum(const PlannedEntry& entry)
{
    const ColumnInSql& key = entry.columns.front().sql;
    return {"SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE, MAX(" + key.table + "." + key.column +
                ") AS KEY_MAXIMUM FROM " + key.table,
            [&entry](const db::Row& row) {
                return TextKeyReading{integerOrRefuse(row, "GENERATOR_VALUE", currentValueOf(entry)),
                                      row.textNamed("KEY_MAXIMUM").value_or("0")};
            }};
}

DecodedStatement<db::Row, std::optional<std::int64_t>> largestWholeNumber(const ColumnInSql& column)
{
    return {largestWholeNumberSql(column), [](const db::Row& row) -> std::optional<std::int64_t> {
                if (row.empty()) return std::nullopt;
                return integerIn(row.textNamed("WHOLE_MAXIMUM").value_or(""));
            }};
}

std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue)
{
    return "ALTER TABLE " + column.table + " ALTER COLUMN " + column.column + " RESTART WITH " +
           std::to_string(restartValue);
}

std::string otherAttachmentsStatement()
{
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND MON$SYSTEM_FLAG = 0";
}

namespace {

// Whether attachment A marked itself as a run of ours.
const std::string runMark = "SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                            "AND V.MON$VARIABLE_NAME = 'QUELVARN_RUN'";

// Whether attachment A is one of our programs by the process its client
// named (the window, or a run not marked yet), with or without its folder.
std::string ourProgram()
{
    const std::string process = "UPPER(A.MON$REMOTE_PROCESS)";
    std::string ours;
    for (const char* program : {"QUELVARN", "QUELVARN-CLI", "QUELVARN.EXE", "QUELVARN-CLI.EXE"})
        ours += (ours.empty() ? "" : " OR ") + process + " = '" + program + "' OR " + process + " LIKE '%/" + program +
                "' OR " + process + " LIKE '%\\" + program + "'";
    return "(" + ours + ")";
}

}  // namespace

// Our own programs insert nothing.
std::string otherClientsStatement()
{
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND A.MON$SYSTEM_FLAG = 0 AND NOT EXISTS (" +
           runMark + ") AND NOT " + ourProgram();
}

std::string markingStatement(bool changes)
{
    return std::string("SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUELVARN_RUN', '") + (changes ? "change" : "check") +
           "') FROM RDB$DATABASE";
}

// An earlier attachment of ours: a run that marked itself as one that
// changes, or one of our programs not marked as a check.
std::string earlierRunStatement()
{
    return "SELECT FIRST 1 A.MON$ATTACHMENT_ID, A.MON$REMOTE_PROCESS FROM MON$ATTACHMENTS A "
           "WHERE A.MON$ATTACHMENT_ID < CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 AND (EXISTS (" +
           runMark + " AND V.MON$VARIABLE_VALUE = 'change') OR (NOT EXISTS (" + runMark + ") AND " + ourProgram() +
           ")) ORDER BY A.MON$ATTACHMENT_ID";
}

std::string withoutBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// from_chars takes an optional minus sign and decimal digits only, and fails
// outside the 64-bit range.
std::optional<std::int64_t> integerIn(const std::string& text)
{
    const std::string trimmed = withoutBlanks(text);
    std::int64_t value = 0;
    const char* const last = trimmed.data() + trimmed.size();
    const auto [end, error] = std::from_chars(trimmed.data(), last, value);
    if (trimmed.empty() || error != std::errc() || end != last) return std::nullopt;
    return value;
}

}  // namespace qv::resync
