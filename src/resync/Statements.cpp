#include "resync/Statements.h"

#include <charconv>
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

std::string currentAndMaximumStatement(const CatalogueEntry& entry)
{
    return "SELECT GEN_ID(" + entry.generator + ", 0) AS VALOR_ATUAL, CASE WHEN MAX(" + entry.qualifiedColumn +
           ") IS NULL THEN '0' ELSE MAX(" + entry.qualifiedColumn + ") END AS ULTIMO_ID FROM " + entry.table;
}

std::string raisingStatement(const CatalogueEntry& entry)
{
    return "EXECUTE BLOCK RETURNS (VALOR_ATUAL BIGINT, ULTIMO_ID BIGINT, VALOR_NOVO BIGINT) AS BEGIN "
           "SELECT COALESCE(MAX(" + entry.qualifiedColumn + "), 0) FROM " + entry.table + " INTO :ULTIMO_ID; "
           "VALOR_ATUAL = GEN_ID(" + entry.generator + ", 0); "
           "VALOR_NOVO = VALOR_ATUAL; "
           "IF (ULTIMO_ID > VALOR_ATUAL) THEN VALOR_NOVO = GEN_ID(" + entry.generator + ", ULTIMO_ID - VALOR_ATUAL); "
           "SUSPEND; END";
}

std::string textKeyColumnsStatement(std::span<const CatalogueEntry> entries)
{
    std::string columns;
    for (const CatalogueEntry& entry : entries) columns += (columns.empty() ? "'" : ", '") + entry.qualifiedColumn + "'";
    // 14 and 37: CHAR and VARCHAR.
    return "SELECT CAST(LIST(TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), ',') AS VARCHAR(8000)) "
           "AS TEXT_KEYS FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "WHERE F.RDB$FIELD_TYPE IN (14, 37) AND TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) IN (" +
           columns + ")";
}

std::string numericMaximumStatement(const CatalogueEntry& entry)
{
    return "SELECT MAX(CAST(TRIM(" + entry.qualifiedColumn + ") AS BIGINT)) AS MAIOR_NUMERO FROM " + entry.table +
           " WHERE TRIM(" + entry.qualifiedColumn + ") SIMILAR TO '[0-9]{1,18}'";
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
