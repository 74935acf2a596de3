/*
 * Builds by plain concatenation the SQL that reads a key column's maximum and the SQL that sets a
 * generator.
 */
#include "resync/WindowStatements.h"

namespace qv::resync {

std::string readingStatement(const PlannedEntry& entry)
{
    // front() requires an entry with at least one column.
    const ColumnInSql& key = entry.columns.front().sql;
    const std::string column = key.table + "." + key.column;
    return "SELECT CASE WHEN MAX(" + column + ") IS NULL THEN '0' ELSE MAX(" + column + ") END AS ULTIMO_ID FROM " +
           key.table;
}

std::string settingStatement(const std::string& generator, const std::string& value)
{
    return "SET GENERATOR " + generator + " TO " + value;
}

}  // namespace qv::resync
