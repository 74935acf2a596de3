#include "resync/Statements.h"

#include <charconv>
#include <set>
#include <system_error>

namespace qv::resync {

std::string readingStatement(const CatalogueEntry& entry)
{
    return "SELECT CASE WHEN MAX(" + entry.qualifiedColumn + ") IS NULL THEN '0' ELSE MAX(" + entry.qualifiedColumn +
           ") END AS ULTIMO_ID FROM " + entry.table;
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

bool searchesAnIndex(const GeneratorReading& reading)
{
    for (const ColumnInSql& column : reading.columns)
        if (column.read == MaximumRead::index) return true;
    return false;
}

std::string eachMaximum(const GeneratorReading& reading)
{
    if (reading.columns.size() < 2) return "";
    std::string outputs;
    for (std::size_t i = 1; i <= reading.columns.size(); ++i) outputs += ", MAIOR_" + std::to_string(i) + " BIGINT";
    return outputs;
}

std::string variables(const GeneratorReading& reading)
{
    if (!searchesAnIndex(reading)) return "";
    return "DECLARE BAIXO BIGINT; DECLARE ALTO BIGINT; DECLARE MEIO BIGINT; DECLARE ACHADO BIGINT; ";
}

// ULTIMO_ID: the largest of the columns' largest values.
std::string maximaIntoUltimoId(const GeneratorReading& reading)
{
    if (reading.columns.size() == 1) return maximumInto(reading.columns.front(), "ULTIMO_ID");
    std::string psql = "ULTIMO_ID = 0; ";
    for (std::size_t i = 0; i < reading.columns.size(); ++i) {
        const std::string each = "MAIOR_" + std::to_string(i + 1);
        psql += maximumInto(reading.columns[i], each) + "IF (" + each + " > ULTIMO_ID) THEN ULTIMO_ID = " + each +
                "; ";
    }
    return psql;
}

}  // namespace

GeneratorReading readingOf(const CatalogueEntry& entry, MaximumRead read)
{
    return {entry.generator, {{entry.table, entry.qualifiedColumn.substr(entry.table.size() + 1), read}}};
}

std::string currentAndMaximumStatement(const GeneratorReading& reading)
{
    if (reading.columns.size() == 1 && !searchesAnIndex(reading)) {
        const std::string column = reading.columns.front().table + "." + reading.columns.front().column;
        return "SELECT GEN_ID(" + reading.generator + ", 0) AS VALOR_ATUAL, CASE WHEN MAX(" + column +
               ") IS NULL THEN '0' ELSE MAX(" + column + ") END AS ULTIMO_ID FROM " + reading.columns.front().table;
    }
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT" + eachMaximum(reading) + ") AS " +
           variables(reading) + "BEGIN " + maximaIntoUltimoId(reading) + "VALOR_ATUAL = GEN_ID(" +
           reading.generator + ", 0); SUSPEND; END";
}

std::string raisingStatement(const GeneratorReading& reading)
{
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT" + eachMaximum(reading) +
           ") AS " + variables(reading) + "BEGIN " + maximaIntoUltimoId(reading) +
           "VALOR_ATUAL = GEN_ID(" + reading.generator + ", 0); "
           "VALOR_NOVO = VALOR_ATUAL; "
           "IF (ULTIMO_ID > VALOR_ATUAL) THEN VALOR_NOVO = GEN_ID(" + reading.generator + ", ULTIMO_ID - VALOR_ATUAL); "
           "SUSPEND; END";
}

std::string identityRestartStatement(const ColumnInSql& column, std::int64_t nextValue)
{
    return "ALTER TABLE " + column.table + " ALTER COLUMN " + column.column + " RESTART WITH " +
           std::to_string(nextValue);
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

namespace {

// 'A', 'B', ... for SQL, each text once.
std::string quotedList(const std::set<std::string>& texts)
{
    std::string list;
    for (const std::string& text : texts) list += (list.empty() ? "'" : ", '") + text + "'";
    return list;
}

}  // namespace

std::string keyColumnsStatement(std::span<const CatalogueEntry> entries)
{
    std::set<std::string> tables;
    std::set<std::string> columns;
    std::set<std::string> qualified;
    for (const CatalogueEntry& entry : entries) {
        tables.insert(entry.table);
        columns.insert(entry.qualifiedColumn.substr(entry.qualifiedColumn.find('.') + 1));
        qualified.insert(entry.qualifiedColumn);
    }
    // The names as stored (CHAR, compared padded) let the catalogue's own
    // indices find the few columns meant among all the database's.
    const std::string keys = "(SELECT CAST(LIST(TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), ',') "
                             "AS VARCHAR(8000)) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                             "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$FIELD_NAME IN (" +
                             quotedList(columns) + ") AND RF.RDB$RELATION_NAME IN (" + quotedList(tables) +
                             ") AND TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) IN (" +
                             quotedList(qualified) + ") AND ";
    // Field types 14 and 37: CHAR and VARCHAR.
    const std::string typed = "(SELECT CAST(LIST(TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ':' "
                              "|| F.RDB$FIELD_TYPE || ':' || COALESCE(F.RDB$FIELD_PRECISION, 0), ',') AS VARCHAR(8000)) "
                              "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                              "WHERE RF.RDB$FIELD_NAME IN (" + quotedList(columns) + ") AND RF.RDB$RELATION_NAME IN (" +
                              quotedList(tables) + ") AND TRIM(RF.RDB$RELATION_NAME) || '.' || "
                              "TRIM(RF.RDB$FIELD_NAME) IN (" + quotedList(qualified) + ") AND ";
    return "SELECT " + typed + isExactInteger("F") + ") AS INTEGER_KEYS, " + keys +
           "F.RDB$FIELD_TYPE IN (14, 37)) AS TEXT_KEYS, " + keys + isExactInteger("F") + " AND " +
           leadsAscendingIndex("RF") + ") AS INDEXED_KEYS FROM RDB$DATABASE";
}

std::string numericMaximumStatement(const CatalogueEntry& entry)
{
    return "SELECT MAX(CAST(TRIM(" + entry.qualifiedColumn + ") AS BIGINT)) AS MAIOR_NUMERO FROM " + entry.table +
           " WHERE TRIM(" + entry.qualifiedColumn + ") SIMILAR TO '[0-9]{1,18}'";
}

std::optional<std::int64_t> largestOfType(int fieldType, int precision)
{
    std::int64_t largest = 0;
    switch (fieldType) {
    case 7: largest = INT16_MAX; break;
    case 8: largest = INT32_MAX; break;
    case 16: largest = INT64_MAX; break;
    default: return std::nullopt;
    }
    // NUMERIC(p, 0) and DECIMAL(p, 0) hold p digits, within their storage.
    if (precision > 0 && precision < 19) {
        std::int64_t digits = 1;
        for (int i = 0; i < precision; ++i) digits *= 10;
        largest = std::min(largest, digits - 1);
    }
    return largest;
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
