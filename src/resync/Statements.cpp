#include "resync/Statements.h"

#include <algorithm>
#include <charconv>
#include <system_error>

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
    "DECLARE MAIOR BIGINT; DECLARE BAIXO BIGINT; DECLARE ALTO BIGINT; DECLARE MEIO BIGINT; DECLARE ACHADO BIGINT; "
    "DECLARE PASSO BIGINT; DECLARE SOBE SMALLINT; DECLARE MENOR BIGINT; ";

// The index search, around a probe that leaves in ACHADO the smallest stored
// value at or above MEIO (or a column's whole MAX() in MAIOR, which ends the
// search); the column's largest value, or 0 for none, ends in MAIOR.
//
// Firebird finds MAX() through a descending index only, and key columns have
// ascending ones, so MAX() reads every row; the search goes down the
// ascending index instead, a few index pages a probe. It starts at the
// generator's value, VALOR_ATUAL: a probe there and one above it prove a
// generator in line. From there it gallops, in steps (PASSO) that double, up
// past the largest value (SOBE) or down to a stored one, then halves the gap
// between BAIXO, always a stored value, and ALTO, above which nothing is
// stored. Its cost grows with the distance between the generator and the
// maximum, and its result never depends on that start: each probe gives a
// stored value or proves that none lies above a point. Each sum is guarded
// against overflow (a CASE computes only the branch it takes); NULLs never
// match. Firebird 3 keys BIGINT's least value out of place in an index (a
// search from it starts near 0), so probes go no lower than one above it,
// MENOR; only where nothing is stored from there is that value itself looked
// for, as the last probe, which then finds it at its own key or nothing.
std::string searchIntoMaior(const std::string& probe)
{
    return "MEIO = VALOR_ATUAL; IF (MEIO < MENOR) THEN MEIO = MENOR; BAIXO = NULL; ALTO = " +
           std::string(largestBigint) + "; PASSO = 1; SOBE = 1; MAIOR = NULL; "
           "WHILE (MEIO IS NOT NULL) DO BEGIN ACHADO = NULL; " + probe +
           "IF (MAIOR IS NOT NULL) THEN MEIO = NULL; ELSE BEGIN "
           "IF (ACHADO IS NOT NULL) THEN BAIXO = ACHADO; ELSE IF (MEIO > MENOR) THEN BEGIN ALTO = MEIO - 1; SOBE = 0; END "
           "IF (PASSO < " + std::string(largestStep) + ") THEN PASSO = PASSO * 2; "
           "MEIO = CASE WHEN MEIO < MENOR THEN NULL "
           "WHEN BAIXO IS NULL AND MEIO = MENOR THEN MENOR - 1 "
           "WHEN BAIXO IS NULL THEN CASE WHEN ALTO <= MENOR + PASSO - 1 THEN MENOR ELSE ALTO - PASSO + 1 END "
           "WHEN BAIXO >= ALTO THEN NULL "
           "WHEN SOBE = 1 THEN CASE WHEN BAIXO >= ALTO - PASSO THEN ALTO ELSE BAIXO + PASSO END "
           "WHEN BAIXO < 0 AND ALTO >= 0 THEN 0 "
           "ELSE BAIXO + (ALTO - BAIXO) / 2 + 1 END; "
           "END END "
           "IF (MAIOR IS NULL) THEN MAIOR = COALESCE(BAIXO, 0); ";
}

std::string probeOf(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT FIRST 1 " + column + " FROM " + key.table + " WHERE " + column + " >= :MEIO ORDER BY " + column +
           " INTO :ACHADO; ";
}

std::string wholeMaximumInto(const ColumnInSql& key, const std::string& variable)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT COALESCE(MAX(" + column + "), 0) FROM " + key.table + " INTO :" + variable + "; ";
}

// PSQL that leaves the column's largest value, or 0 for none, in the variable.
std::string maximumInto(const ColumnInSql& key, const std::string& variable)
{
    if (key.read == MaximumRead::scan) return wholeMaximumInto(key, variable);
    return searchIntoMaior(probeOf(key)) + variable + " = MAIOR; ";
}

bool searchesAnIndex(const PlannedEntry& entry)
{
    return std::any_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.sql.read == MaximumRead::index; });
}

std::string eachMaximum(std::size_t columns)
{
    if (columns < 2) return "";
    std::string outputs;
    for (std::size_t i = 1; i <= columns; ++i) outputs += ", MAIOR_" + std::to_string(i) + " BIGINT";
    return outputs;
}

// The block's variables and its start; the search's ones only where it searches.
std::string variablesThenBegin(bool searchesAnIndex)
{
    if (!searchesAnIndex) return "BEGIN ";
    return std::string(searchVariables) + "BEGIN MENOR = -" + largestBigint + "; ";
}

// ULTIMO_ID: the largest of the columns' largest values.
std::string maximaIntoUltimoId(const PlannedEntry& entry)
{
    if (entry.columns.size() == 1) return maximumInto(entry.columns.front().sql, "ULTIMO_ID");
    std::string psql = "ULTIMO_ID = 0; ";
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        const std::string each = "MAIOR_" + std::to_string(i + 1);
        psql += maximumInto(entry.columns[i].sql, each) + "IF (" + each + " > ULTIMO_ID) THEN ULTIMO_ID = " + each +
                "; ";
    }
    return psql;
}

enum class Change { none = 0, set = 1, raise = 2 };

// How often a set in a shared statement adds what is still missing before it
// is left to a statement of its own.
constexpr std::size_t settlingTries = 8;

Change changeOf(const PlannedEntry& entry)
{
    if (entry.handling == Handling::set) return Change::set;
    return entry.handling == Handling::raise ? Change::raise : Change::none;
}

// A raise adds the difference only where the generator lags (its next value
// would not pass the maximum), in the statement that read the generator's
// value and the maximum, so that values handed out meanwhile by others are
// neither lost nor repeated.
std::string raisedByTheDifference(const PlannedEntry& entry)
{
    std::string lags = "ULTIMO_ID > VALOR_ATUAL";
    if (entry.increment > 1) lags += " AND ULTIMO_ID - VALOR_ATUAL >= " + std::to_string(entry.increment);
    return "VALOR_NOVO = VALOR_ATUAL; IF (" + lags + ") THEN VALOR_NOVO = GEN_ID(" + entry.generatorInSql +
           ", ULTIMO_ID - VALOR_ATUAL); ";
}

// One entry's work alone: its generator's value (the search's start), its
// maxima, then, for a raise, the raise.
std::string entryBody(const PlannedEntry& entry, bool raises)
{
    const std::string& generator = entry.generatorInSql;
    std::string psql = "VALOR_ATUAL = GEN_ID(" + generator + ", 0); " + maximaIntoUltimoId(entry);
    if (raises) psql += raisedByTheDifference(entry);
    return psql;
}

}  // namespace

namespace {

// Plain queries, for a database of SQL dialect 1, which refuses a PSQL block
// that declares a BIGINT, and for columns wider than a generator, whose values
// no BIGINT variable holds: ULTIMO_ID and, with several columns, each one's
// largest value, over RDB$DATABASE. A wider column gives its maximum as text,
// which a client of Firebird 3 takes from a Firebird 4 server (it knows no
// INT128); with several, the program finds the largest and ULTIMO_ID is NULL.
std::string wholeMaxima(const PlannedEntry& entry)
{
    const auto maximumOf = [](const PlannedColumn& planned) {
        const ColumnInSql& key = planned.sql;
        const std::string maximum =
            "(SELECT COALESCE(MAX(" + key.table + "." + key.column + "), 0) FROM " + key.table + ")";
        return planned.wide ? "CAST(" + maximum + " AS VARCHAR(40))" : maximum;
    };
    if (entry.columns.size() == 1) return maximumOf(entry.columns.front()) + " AS ULTIMO_ID";
    if (entry.hasWideColumn()) {
        std::string each;
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            each += ", " + maximumOf(entry.columns[i]) + " AS MAIOR_" + std::to_string(i + 1);
        return "CAST(NULL AS VARCHAR(40)) AS ULTIMO_ID" + each;
    }
    std::string largest = "MAXVALUE(0";
    std::string each;
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        largest += ", " + maximumOf(entry.columns[i]);
        each += ", " + maximumOf(entry.columns[i]) + " AS MAIOR_" + std::to_string(i + 1);
    }
    return largest + ") AS ULTIMO_ID" + each;
}

// With several columns, each one's largest value, from the inner query M.
std::string eachMaximumOfM(const PlannedEntry& entry)
{
    std::string each;
    for (std::size_t i = 1; entry.columns.size() > 1 && i <= entry.columns.size(); ++i)
        each += ", M.MAIOR_" + std::to_string(i);
    return each;
}

// Raises by the difference, when positive, in the query that reads the
// generator for it: values handed out meanwhile are neither lost nor
// repeated. Firebird keeps no order among a query's expressions, so the value
// before that VALOR_ATUAL gives may already be the one after: the caller reads
// it beforehand.
std::string plainRaise(const PlannedEntry& entry, const std::string& maxima, const std::string& each)
{
    const std::string& generator = entry.generatorInSql;
    const std::string difference = "M.ULTIMO_ID - GEN_ID(" + generator + ", 0)";
    const std::string raise = entry.increment > 1 ? "CASE WHEN " + difference + " >= " +
                                                        std::to_string(entry.increment) + " THEN " + difference +
                                                        " ELSE 0 END"
                                                  : "MAXVALUE(" + difference + ", 0)";
    return "SELECT M.VALOR_ATUAL, M.ULTIMO_ID, GEN_ID(" + generator + ", " + raise + ") AS VALOR_NOVO" + each +
           " FROM (SELECT GEN_ID(" + generator + ", 0) AS VALOR_ATUAL, " + maxima + " FROM RDB$DATABASE) M";
}

}  // namespace

std::string currentAndMaximumStatement(const PlannedEntry& entry)
{
    if (entry.columns.size() == 1 && !searchesAnIndex(entry)) {
        const ColumnInSql& key = entry.columns.front().sql;
        const std::string column = key.table + "." + key.column;
        return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS VALOR_ATUAL, CASE WHEN MAX(" + column +
               ") IS NULL THEN '0' ELSE MAX(" + column + ") END AS ULTIMO_ID FROM " + key.table;
    }
    if (entry.plainQueries)
        return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS VALOR_ATUAL, " + wholeMaxima(entry) +
               " FROM RDB$DATABASE";
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT" + eachMaximum(entry.columns.size()) +
           ") AS " + variablesThenBegin(searchesAnIndex(entry)) + entryBody(entry, false) + "SUSPEND; END";
}

std::string raisingStatement(const PlannedEntry& entry)
{
    if (entry.plainQueries) return plainRaise(entry, wholeMaxima(entry), eachMaximumOfM(entry));
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT" +
           eachMaximum(entry.columns.size()) + ") AS " + variablesThenBegin(searchesAnIndex(entry)) +
           entryBody(entry, true) + "SUSPEND; END";
}

namespace {

// "CASE N WHEN 1 THEN a WHEN 2 THEN b … END" over the entries, for those with
// a value; NULL for the others. Only the branch taken is computed.
template <class Value>
std::string byEntry(std::span<const PlannedEntry* const> entries, Value value)
{
    std::string psql = "CASE N";
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const std::string each = value(*entries[i]); !each.empty())
            psql += " WHEN " + std::to_string(i + 1) + " THEN " + each;
    return psql + " ELSE NULL END";
}

// The query that finds column K's largest value: a probe of the index search
// into ACHADO, or the whole column's MAX() into MAIOR.
std::string queryByColumn(std::span<const PlannedEntry* const> entries)
{
    std::string psql;
    std::size_t k = 0;
    for (const PlannedEntry* entry : entries)
        for (const PlannedColumn& planned : entry->columns) {
            psql += (k == 0 ? "IF (K = " : "ELSE IF (K = ") + std::to_string(k + 1) + ") THEN ";
            ++k;
            psql += planned.sql.read == MaximumRead::index ? probeOf(planned.sql) : wholeMaximumInto(planned.sql, "MAIOR");
        }
    return psql;
}

}  // namespace

// The search and the change are written once, for every entry in turn (N),
// each of its columns in turn (J, K among all the statement's columns); only
// what names an entry's own generator, table and column is written per entry,
// so that the statement compiles little more than one query per column.
std::string togetherStatement(std::span<const PlannedEntry* const> entries)
{
    std::size_t widest = 0;
    for (const PlannedEntry* entry : entries) widest = std::max(widest, entry->columns.size());
    const auto number = [](std::size_t value) { return std::to_string(value); };
    // With one column each, an entry's column is its own place.
    std::string columns = "1";
    std::string column = "N";
    if (widest > 1) {
        columns = byEntry(entries, [&](const PlannedEntry& entry) { return number(entry.columns.size()); });
        column = "CASE N";
        std::size_t before = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            column += " WHEN " + number(i + 1) + " THEN " + number(before);
            before += entries[i]->columns.size();
        }
        column += " END + J";
    }
    const auto drawn = [](const std::string& increment) {
        return [increment](const PlannedEntry& entry) { return "GEN_ID(" + entry.generatorInSql + ", " + increment + ")"; };
    };
    const auto ruleOf = [&](const PlannedEntry& entry) {
        const Change each = changeOf(entry);
        return each == Change::none ? std::string() : number(static_cast<std::size_t>(each));
    };
    // The difference to the maximum from the value last seen, for the entries of that change.
    const auto addedFrom = [&](Change change, const std::string& seen) {
        return [&, change, seen](const PlannedEntry& entry) {
            return changeOf(entry) == change ? "GEN_ID(" + entry.generatorInSql + ", ULTIMO_ID - " + seen + ")"
                                                   : std::string();
        };
    };
    std::string maxima;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column)
        maxima += (column == 1 ? "IF (J = 1) THEN MAIOR_1 = MAIOR; " : "ELSE IF (J = " + number(column) + ") THEN MAIOR_" +
                                                                          number(column) + " = MAIOR; ");
    std::string resetMaxima;
    for (std::size_t column = 1; widest > 1 && column <= widest; ++column) resetMaxima += "MAIOR_" + number(column) + " = NULL; ";
    const bool sets = std::any_of(entries.begin(), entries.end(),
                                  [&](const PlannedEntry* entry) { return changeOf(*entry) == Change::set; });
    const bool raises = std::any_of(entries.begin(), entries.end(),
                                    [&](const PlannedEntry* entry) { return changeOf(*entry) == Change::raise; });
    // Each entry is changed by its own rule (CHANGE_RULE: 1 set, 2 raise, none
    // else); GEN_ID is drawn for the entries the run changes alone. A set adds
    // the difference to the value it last saw and checks what the generator
    // then holds: a run or a client that moved it meanwhile is corrected for,
    // so that two runs at once never add one difference twice. One that will
    // not settle is left for its absolute setting statement, alone.
    std::string change = "VALOR_NOVO = VALOR_ATUAL; ";
    if (sets || raises) change += "CHANGE_RULE = " + byEntry(entries, ruleOf) + "; ";
    if (sets)
        change += "IF (CHANGE_RULE = 1) THEN BEGIN TRIES = 0; "
                  "WHILE (VALOR_NOVO <> ULTIMO_ID AND TRIES < " + number(settlingTries) + ") DO BEGIN "
                  "VALOR_NOVO = " + byEntry(entries, addedFrom(Change::set, "VALOR_NOVO")) + "; TRIES = TRIES + 1; END "
                  "IF (VALOR_NOVO <> ULTIMO_ID) THEN FALHOU = 1; END ";
    if (raises)
        change += "IF (CHANGE_RULE = 2 AND ULTIMO_ID > VALOR_ATUAL) THEN VALOR_NOVO = " +
                  byEntry(entries, addedFrom(Change::raise, "VALOR_ATUAL")) + "; ";
    return "EXECUTE BLOCK RETURNS (N INTEGER, FALHOU SMALLINT, VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT" +
           eachMaximum(widest) + ") AS DECLARE K INTEGER; DECLARE J INTEGER; DECLARE COLUNAS INTEGER; "
           "DECLARE CHANGE_RULE SMALLINT; DECLARE TRIES INTEGER; " +
           variablesThenBegin(true) + "N = 1; "
           "WHILE (N <= " + number(entries.size()) + ") DO BEGIN "
           "FALHOU = 0; VALOR_NOVO = NULL; ULTIMO_ID = 0; CHANGE_RULE = 0; " + resetMaxima +
           "COLUNAS = " + columns + "; "
           "BEGIN "
           "VALOR_ATUAL = " + byEntry(entries, drawn("0")) + "; "
           "J = 1; "
           "WHILE (J <= COLUNAS) DO BEGIN "
           "K = " + column + "; " +
           searchIntoMaior(queryByColumn(entries)) + maxima +
           "ULTIMO_ID = CASE WHEN COLUNAS = 1 OR MAIOR > ULTIMO_ID THEN MAIOR ELSE ULTIMO_ID END; "
           "J = J + 1; END " + change +
           "WHEN ANY DO FALHOU = 1; END "
           "SUSPEND; N = N + 1; END END";
}

std::string raisingToStatement(const PlannedEntry& entry, std::int64_t maximum)
{
    const std::string& generator = entry.generatorInSql;
    if (entry.plainQueries) return plainRaise(entry, std::to_string(maximum) + " AS ULTIMO_ID", "");
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT) AS BEGIN "
           "VALOR_ATUAL = GEN_ID(" + generator + ", 0); ULTIMO_ID = " + std::to_string(maximum) + "; " +
           raisedByTheDifference(entry) + "SUSPEND; END";
}

std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue)
{
    return "ALTER TABLE " + column.table + " ALTER COLUMN " + column.column + " RESTART WITH " +
           std::to_string(restartValue);
}

// Index type 1 is descending; an expression index has no segments to lead.
std::string leadsAscendingIndex(const std::string& relationField)
{
    const std::string& rf = relationField;
    return "EXISTS (SELECT 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
           "WHERE I.RDB$RELATION_NAME = " + rf + ".RDB$RELATION_NAME AND S.RDB$FIELD_NAME = " + rf +
           ".RDB$FIELD_NAME AND S.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND "
           "COALESCE(I.RDB$INDEX_TYPE, 0) = 0)";
}

// NUMERIC and DECIMAL are stored as the integer types, exact where the scale is 0.
std::string isExactInteger(const std::string& field, const ServerRules& rules)
{
    return field + ".RDB$FIELD_TYPE IN (" + rules.exactIntegerFieldTypes() + ") AND COALESCE(" + field +
           ".RDB$FIELD_SCALE, 0) = 0";
}

// Compared as digits, the longest first once leading zeros are off, so that
// no cast names a BIGINT (a database of SQL dialect 1 refuses one).
std::string numericMaximumStatement(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    const std::string digits = "TRIM(LEADING '0' FROM TRIM(" + column + "))";
    return "SELECT FIRST 1 TRIM(" + column + ") AS MAIOR_NUMERO FROM " + key.table + " WHERE TRIM(" + column +
           ") SIMILAR TO '[0-9]{1,18}' ORDER BY CHAR_LENGTH(" + digits + ") DESC, " + digits + " DESC";
}

std::string otherAttachmentsStatement()
{
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND MON$SYSTEM_FLAG = 0";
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
