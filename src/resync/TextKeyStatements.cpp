#include "resync/TextKeyStatements.h"

#include "resync/IntegerText.h"
#include "resync/Refusals.h"

namespace qv::resync {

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

// Compared as digits, the longest first once leading zeros are off, so that
// no cast names a BIGINT (a database of SQL dialect 1 refuses one).
DecodedStatement<db::Row, std::optional<std::int64_t>> largestWholeNumber(const ColumnInSql& column)
{
    const std::string named = column.table + "." + column.column;
    const std::string digits = "TRIM(LEADING '0' FROM TRIM(" + named + "))";
    return {"SELECT FIRST 1 TRIM(" + named + ") AS WHOLE_MAXIMUM FROM " + column.table + " WHERE TRIM(" + named +
                ") SIMILAR TO '[0-9]{1,18}' ORDER BY CHAR_LENGTH(" + digits + ") DESC, " + digits + " DESC",
            [](const db::Row& row) -> std::optional<std::int64_t> {
                if (row.empty()) return std::nullopt;
                return integerIn(row.textNamed("WHOLE_MAXIMUM").value_or(""));
            }};
}

}  // namespace qv::resync
