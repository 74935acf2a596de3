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

// PSQL that leaves the column's largest value, or 0 for none, in ULTIMO_ID.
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
std::string maximumIntoUltimoId(const CatalogueEntry& entry, MaximumRead read)
{
    const std::string scan =
        "SELECT COALESCE(MAX(" + entry.qualifiedColumn + "), 0) FROM " + entry.table + " INTO :ULTIMO_ID; ";
    if (read == MaximumRead::scan) return scan;
    const std::string smallestFrom = "SELECT FIRST 1 " + entry.qualifiedColumn + " FROM " + entry.table + " WHERE " +
                                     entry.qualifiedColumn + " >= :MEIO ORDER BY " + entry.qualifiedColumn;
    return "MEIO = -9223372036854775807; BAIXO = NULL; " + smallestFrom + " INTO :BAIXO; "
           "IF (BAIXO IS NULL) THEN BEGIN " + scan + "END ELSE BEGIN ALTO = 9223372036854775807; "
           "WHILE (BAIXO < ALTO) DO BEGIN "
           "IF (BAIXO < 0 AND ALTO >= 0) THEN MEIO = 0; ELSE MEIO = BAIXO + (ALTO - BAIXO) / 2 + 1; "
           "ACHADO = NULL; " + smallestFrom + " INTO :ACHADO; "
           "IF (ACHADO IS NULL) THEN ALTO = MEIO - 1; ELSE BAIXO = ACHADO; END "
           "ULTIMO_ID = BAIXO; END ";
}

std::string searchVariables(MaximumRead read)
{
    if (read == MaximumRead::scan) return "";
    return "DECLARE BAIXO BIGINT; DECLARE ALTO BIGINT; DECLARE MEIO BIGINT; DECLARE ACHADO BIGINT; ";
}

}  // namespace

std::string currentAndMaximumStatement(const CatalogueEntry& entry, MaximumRead read)
{
    if (read == MaximumRead::scan)
        return "SELECT GEN_ID(" + entry.generator + ", 0) AS VALOR_ATUAL, CASE WHEN MAX(" + entry.qualifiedColumn +
               ") IS NULL THEN '0' ELSE MAX(" + entry.qualifiedColumn + ") END AS ULTIMO_ID FROM " + entry.table;
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT) AS " + searchVariables(read) + "BEGIN " +
           maximumIntoUltimoId(entry, read) + "VALOR_ATUAL = GEN_ID(" + entry.generator + ", 0); SUSPEND; END";
}

std::string raisingStatement(const CatalogueEntry& entry, MaximumRead read)
{
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT) AS " +
           searchVariables(read) + "BEGIN " + maximumIntoUltimoId(entry, read) +
           "VALOR_ATUAL = GEN_ID(" + entry.generator + ", 0); "
           "VALOR_NOVO = VALOR_ATUAL; "
           "IF (ULTIMO_ID > VALOR_ATUAL) THEN VALOR_NOVO = GEN_ID(" + entry.generator + ", ULTIMO_ID - VALOR_ATUAL); "
           "SUSPEND; END";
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
    // Field types 14 and 37: CHAR and VARCHAR; 7, 8 and 16: SMALLINT, INTEGER
    // and BIGINT, NUMERIC and DECIMAL among them, exact where the scale is 0.
    // Index type 1 is descending; an expression index has no segments to lead.
    const std::string typed = "(SELECT CAST(LIST(TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ':' "
                              "|| F.RDB$FIELD_TYPE || ':' || COALESCE(F.RDB$FIELD_PRECISION, 0), ',') AS VARCHAR(8000)) "
                              "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                              "WHERE RF.RDB$FIELD_NAME IN (" + quotedList(columns) + ") AND RF.RDB$RELATION_NAME IN (" +
                              quotedList(tables) + ") AND TRIM(RF.RDB$RELATION_NAME) || '.' || "
                              "TRIM(RF.RDB$FIELD_NAME) IN (" + quotedList(qualified) + ") AND ";
    return "SELECT " + typed + "F.RDB$FIELD_TYPE IN (7, 8, 16) AND COALESCE(F.RDB$FIELD_SCALE, 0) = 0) AS INTEGER_KEYS, " +
           keys + "F.RDB$FIELD_TYPE IN (14, 37)) AS TEXT_KEYS, " + keys +
           "F.RDB$FIELD_TYPE IN (7, 8, 16) AND COALESCE(F.RDB$FIELD_SCALE, 0) = 0 AND EXISTS (SELECT 1 FROM "
           "RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE "
           "I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME AND "
           "S.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND "
           "COALESCE(I.RDB$INDEX_TYPE, 0) = 0)) AS INDEXED_KEYS FROM RDB$DATABASE";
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
