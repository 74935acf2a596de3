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

// PSQL that leaves the column's largest value, or 0 for none, in the variable.
//
// The index path: Firebird finds MAX() through a descending index only, and
// key columns have ascending ones, so MAX() reads every row. The search goes
// down the ascending index instead, a few pages a probe: BAIXO is always a
// stored value and no stored value lies above ALTO; each probe asks for the
// smallest value at or above a midpoint, which either lifts BAIXO to it or
// lowers ALTO below the midpoint. The midpoint is taken without overflow over
// the whole BIGINT range (0 where BAIXO and ALTO have different signs). NULLs
// never match. Firebird 3's index cannot be searched from BIGINT's least
// value (it finds nothing there), so the first probe starts one above it, and
// a table with nothing above it (empty, all NULL, or only that value) is read
// with MAX() instead, which is then cheap or the only way.
std::string maximumInto(const ColumnInSql& key, const std::string& variable)
{
    const std::string column = key.table + "." + key.column;
    const std::string scan = "SELECT COALESCE(MAX(" + column + "), 0) FROM " + key.table + " INTO :" + variable + "; ";
    if (key.read == MaximumRead::scan) return scan;
    const std::string smallestFrom = "SELECT FIRST 1 " + column + " FROM " + key.table + " WHERE " + column +
                                     " >= :MEIO ORDER BY " + column;
    return "MEIO = -9223372036854775807; BAIXO = NULL; " + smallestFrom + " INTO :BAIXO; "
           "IF (BAIXO IS NULL) THEN BEGIN " + scan + "END ELSE BEGIN ALTO = 9223372036854775807; "
           "WHILE (BAIXO < ALTO) DO BEGIN "
           "IF (BAIXO < 0 AND ALTO >= 0) THEN MEIO = 0; ELSE MEIO = BAIXO + (ALTO - BAIXO) / 2 + 1; "
           "ACHADO = NULL; " + smallestFrom + " INTO :ACHADO; "
           "IF (ACHADO IS NULL) THEN ALTO = MEIO - 1; ELSE BAIXO = ACHADO; END " +
           variable + " = BAIXO; END ";
}

bool searchesAnIndex(const PlannedEntry& entry)
{
    return std::any_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.sql.read == MaximumRead::index; });
}

std::string eachMaximum(const PlannedEntry& entry)
{
    if (entry.columns.size() < 2) return "";
    std::string outputs;
    for (std::size_t i = 1; i <= entry.columns.size(); ++i) outputs += ", MAIOR_" + std::to_string(i) + " BIGINT";
    return outputs;
}

std::string variables(const PlannedEntry& entry)
{
    if (!searchesAnIndex(entry)) return "";
    return "DECLARE BAIXO BIGINT; DECLARE ALTO BIGINT; DECLARE MEIO BIGINT; DECLARE ACHADO BIGINT; ";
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

}  // namespace

std::string currentAndMaximumStatement(const PlannedEntry& entry)
{
    if (entry.columns.size() == 1 && !searchesAnIndex(entry)) {
        const ColumnInSql& key = entry.columns.front().sql;
        const std::string column = key.table + "." + key.column;
        return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS VALOR_ATUAL, CASE WHEN MAX(" + column +
               ") IS NULL THEN '0' ELSE MAX(" + column + ") END AS ULTIMO_ID FROM " + key.table;
    }
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT" + eachMaximum(entry) + ") AS " +
           variables(entry) + "BEGIN " + maximaIntoUltimoId(entry) + "VALOR_ATUAL = GEN_ID(" +
           entry.generatorInSql + ", 0); SUSPEND; END";
}

std::string raisingStatement(const PlannedEntry& entry)
{
    const std::string& generator = entry.generatorInSql;
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT" + eachMaximum(entry) +
           ") AS " + variables(entry) + "BEGIN " + maximaIntoUltimoId(entry) +
           "VALOR_ATUAL = GEN_ID(" + generator + ", 0); "
           "VALOR_NOVO = VALOR_ATUAL; "
           "IF (ULTIMO_ID > VALOR_ATUAL) THEN VALOR_NOVO = GEN_ID(" + generator + ", ULTIMO_ID - VALOR_ATUAL); "
           "SUSPEND; END";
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

// Field types 7, 8 and 16: SMALLINT, INTEGER and BIGINT, NUMERIC and DECIMAL
// among them, exact where the scale is 0.
std::string isExactInteger(const std::string& field)
{
    return field + ".RDB$FIELD_TYPE IN (7, 8, 16) AND COALESCE(" + field + ".RDB$FIELD_SCALE, 0) = 0";
}

std::string numericMaximumStatement(const ColumnInSql& key)
{
    const std::string column = key.table + "." + key.column;
    return "SELECT MAX(CAST(TRIM(" + column + ") AS BIGINT)) AS MAIOR_NUMERO FROM " + key.table + " WHERE TRIM(" +
           column + ") SIMILAR TO '[0-9]{1,18}'";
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
