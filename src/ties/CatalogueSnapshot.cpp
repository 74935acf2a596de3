#include "ties/CatalogueSnapshot.h"

#include "db/DbError.h"
#include "db/StatementRunner.h"
#include "ties/ServerRules.h"
#include "ties/Ties.h"

#include <algorithm>
#include <map>

namespace qv::ties {
namespace {

// The SQL condition that the column of RDB$RELATION_FIELDS (by its alias)
// leads an active ascending index of its table that holds every row. Index
// type 1 is descending; an expression index has no segments to lead;
// a partial index (from 5.0 on) holds only the rows its condition takes, and
// the search for the largest key would walk the table instead.
std::string leadsAscendingIndex(const std::string& relationField, const ServerRules& rules)
{
    const std::string& rf = relationField;
    return "EXISTS (SELECT 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
           "WHERE I.RDB$RELATION_NAME = " +
           rf + ".RDB$RELATION_NAME AND S.RDB$FIELD_NAME = " + rf +
           ".RDB$FIELD_NAME AND S.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND "
           "COALESCE(I.RDB$INDEX_TYPE, 0) = 0" +
           (rules.hasPartialIndices() ? " AND I.RDB$CONDITION_BLR IS NULL)" : ")");
}

// The SQL condition that the field of RDB$FIELDS (by its alias) holds a
// key's whole numbers on the server and database the rules are for.
std::string holdsWholeNumbers(const std::string& field, const ServerRules& rules)
{
    return field + ".RDB$FIELD_TYPE IN (" + rules.wholeNumberFieldTypes() + ") AND COALESCE(" + field +
           ".RDB$FIELD_SCALE, 0) = 0";
}

// Every name read as stored: trailing blanks are padding, leading ones are
// part of a delimited name.
// System flag 1: the engine's own generators.
constexpr const char* generatorsStatement =
    "SELECT TRIM(TRAILING FROM RDB$GENERATOR_NAME), COALESCE(RDB$SYSTEM_FLAG, 0), COALESCE(RDB$GENERATOR_INCREMENT, 1) "
    "FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) <> 1";

// Whether an index leads the column is asked of whole numbers only.
std::string keyColumnsStatement(const ServerRules& rules)
{
    const std::string integer = holdsWholeNumbers("F", rules);
    return "SELECT TRIM(TRAILING FROM RF.RDB$RELATION_NAME), TRIM(TRAILING FROM RF.RDB$FIELD_NAME), "
           "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_PRECISION, 0), "
           "CASE WHEN " +
           integer + " AND " + leadsAscendingIndex("RF", rules) +
           " THEN 1 ELSE 0 END, "
           "TRIM(TRAILING FROM RF.RDB$GENERATOR_NAME), "
           "CASE WHEN COALESCE(R.RDB$RELATION_TYPE, 0) = 0 AND R.RDB$EXTERNAL_FILE IS NULL THEN 1 ELSE 0 END "
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL AND (" +
           integer + " OR F.RDB$FIELD_TYPE IN (" + std::to_string(codeOf(FieldType::fixedText)) + ", " +
           std::to_string(codeOf(FieldType::varyingText)) + "))";
}

// Each table's primary or unique keys of a single column (1 for a primary key).
constexpr const char* singleColumnKeysStatement =
    "SELECT TRIM(TRAILING FROM C.RDB$RELATION_NAME), TRIM(TRAILING FROM MIN(S.RDB$FIELD_NAME)), "
    "MAX(CASE WHEN C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' THEN 1 ELSE 0 END) "
    "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
    "WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') "
    "GROUP BY C.RDB$RELATION_NAME, C.RDB$INDEX_NAME HAVING COUNT(*) = 1";

// Every object that depends on a generator (type 14), a packaged routine by its package.
constexpr const char* generatorUsesStatement =
    "SELECT TRIM(TRAILING FROM D.RDB$DEPENDED_ON_NAME), D.RDB$DEPENDENT_TYPE, "
    "TRIM(TRAILING FROM COALESCE(D.RDB$PACKAGE_NAME, D.RDB$DEPENDENT_NAME)), "
    "CASE WHEN D.RDB$PACKAGE_NAME IS NULL THEN 0 ELSE 1 END "
    "FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_TYPE = 14";

// Every trigger's source whole, active or not, of a table or of the database.
constexpr const char* triggersStatement =
    "SELECT TRIM(TRAILING FROM T.RDB$TRIGGER_NAME), TRIM(TRAILING FROM T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, "
    "T.RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0";

// The routines outside packages, and the package bodies, with their sources
// whole; kind 0 a procedure, 1 a function, 2 a package body.
constexpr const char* routinesStatement =
    "SELECT 0, TRIM(TRAILING FROM RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL "
    "UNION ALL SELECT 1, TRIM(TRAILING FROM RDB$FUNCTION_NAME), RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL "
    "UNION ALL SELECT 2, TRIM(TRAILING FROM RDB$PACKAGE_NAME), RDB$PACKAGE_BODY_SOURCE FROM RDB$PACKAGES "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0";

// The procedures' output parameters (type 1), a packaged one's by its package.
constexpr const char* outputsStatement =
    "SELECT TRIM(TRAILING FROM COALESCE(RDB$PACKAGE_NAME, RDB$PROCEDURE_NAME)), "
    "CASE WHEN RDB$PACKAGE_NAME IS NULL THEN 0 ELSE 1 END, TRIM(TRAILING FROM RDB$PARAMETER_NAME) "
    "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PARAMETER_TYPE = 1 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0";

// Type 14: a generator; type 0 with a field: a column of the trigger's own table.
constexpr const char* triggerDependenciesStatement =
    "SELECT TRIM(TRAILING FROM D.RDB$DEPENDENT_NAME), D.RDB$DEPENDED_ON_TYPE, "
    "TRIM(TRAILING FROM D.RDB$DEPENDED_ON_NAME), TRIM(TRAILING FROM D.RDB$FIELD_NAME) "
    "FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
    "WHERE D.RDB$DEPENDENT_TYPE = 2 AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND (D.RDB$DEPENDED_ON_TYPE = 14 "
    "OR (D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDED_ON_NAME = T.RDB$RELATION_NAME "
    "AND D.RDB$FIELD_NAME IS NOT NULL))";

// RDB$DEPENDENCIES' codes: what depends, and on what.
constexpr int dependsOnGenerator = 14;
constexpr int dependentPackageBody = 19;

std::string text(const db::Row& row, std::size_t index)
{
    return row.textAt(index).value_or("");
}

int number(const db::Row& row, std::size_t index)
{
    return static_cast<int>(row.integerAt(index).value_or(0));
}

}  // namespace

const IntegerColumn* CatalogueSnapshot::integerColumn(const std::string& table, const std::string& column) const
{
    const auto found = std::find_if(integerColumns.begin(), integerColumns.end(), [&](const IntegerColumn& integer) {
        return integer.table == table && integer.column == column;
    });
    return found == integerColumns.end() ? nullptr : &*found;
}

bool CatalogueSnapshot::holdsText(const std::string& table, const std::string& column) const
{
    return textColumns.count({table, column}) > 0;
}

bool CatalogueSnapshot::hasColumn(const std::string& table, const std::string& column) const
{
    return integerColumn(table, column) || holdsText(table, column);
}

bool CatalogueSnapshot::hasTable(const std::string& table) const
{
    const auto text = textColumns.lower_bound({table, ""});
    return (text != textColumns.end() && text->first == table) ||
           std::any_of(integerColumns.begin(), integerColumns.end(),
                       [&](const IntegerColumn& integer) { return integer.table == table; });
}

const IntegerColumn* CatalogueSnapshot::integerPrimaryKey(const std::string& table) const
{
    const auto found = std::find_if(integerColumns.begin(), integerColumns.end(), [&](const IntegerColumn& integer) {
        return integer.table == table && integer.primaryKey;
    });
    return found == integerColumns.end() ? nullptr : &*found;
}

namespace {

// On dialect 1 a name enters SQL plain; which plain names are reserved words
// there the server's own parser says, reading each generator once. A syntax
// error (SQLSTATE 42000) is the parser refusing the name.
std::set<std::string> generatorsNamedLikeKeywords(db::StatementRunner& runner, const CatalogueSnapshot& snapshot)
{
    std::set<std::string> keywords;
    for (const std::string& generator : snapshot.userGenerators) {
        const auto plain = nameInSql(generator, snapshot.rules);
        if (!plain) continue;
        try {
            runner.readRow("SELECT GEN_ID(" + *plain + ", 0) FROM RDB$DATABASE");
        } catch (const db::ConnectionLost&) {
            throw;
        } catch (const db::DbError& failure) {
            if (failure.sqlState() == "42000") keywords.insert(generator);
        }
    }
    return keywords;
}

}  // namespace

CatalogueSnapshot readCatalogueSnapshot(db::StatementRunner& runner, const ServerRules& rules)
{
    CatalogueSnapshot snapshot;
    snapshot.rules = rules;
    for (const db::Row& row : runner.readRows(generatorsStatement)) {
        if (number(row, 1) == 0) snapshot.userGenerators.insert(text(row, 0));
        snapshot.increments[text(row, 0)] = row.integerAt(2).value_or(1);
    }
    for (const db::Row& row : runner.readRows(keyColumnsStatement(rules))) {
        const auto largest = largestOfType(number(row, 2), number(row, 3));
        if (!largest) {
            snapshot.textColumns.insert({text(row, 0), text(row, 1)});
            continue;
        }
        snapshot.integerColumns.push_back({.table = text(row, 0),
                                           .column = text(row, 1),
                                           .largest = *largest,
                                           .leadsAscendingIndex = number(row, 4) == 1,
                                           .identityGenerator = text(row, 5),
                                           .wide = number(row, 2) == codeOf(FieldType::int128),
                                           .provesMaximum = number(row, 6) == 1});
    }
    for (const IntegerColumn& column : snapshot.integerColumns)
        if (const auto increment = snapshot.increments.find(column.identityGenerator);
            increment != snapshot.increments.end())
            increment->second = rules.identityStep(increment->second);
    std::map<std::string, TriggerFacts> triggers;
    for (const db::Row& row : runner.readRows(triggersStatement)) {
        TriggerFacts& trigger = triggers[text(row, 0)];
        trigger.name = text(row, 0);
        trigger.table = text(row, 1);
        trigger.type = number(row, 2);
        trigger.source = row.textAt(3);
    }
    for (const db::Row& row : runner.readRows(triggerDependenciesStatement)) {
        const auto trigger = triggers.find(text(row, 0));
        if (trigger == triggers.end()) continue;
        if (number(row, 1) == dependsOnGenerator)
            trigger->second.generators.insert(text(row, 2));
        else
            trigger->second.columns.insert(text(row, 3));
    }
    for (auto& [name, trigger] : triggers) snapshot.triggers.push_back(std::move(trigger));
    std::map<std::pair<RoutineKind, std::string>, RoutineFacts> routines;
    for (const db::Row& row : runner.readRows(routinesStatement)) {
        const auto kind = static_cast<RoutineKind>(number(row, 0));
        routines[{kind, text(row, 1)}] = {kind, text(row, 1), row.textAt(2), {}};
    }
    for (const db::Row& row : runner.readRows(outputsStatement)) {
        const RoutineKind kind = number(row, 1) == 1 ? RoutineKind::packageBody : RoutineKind::procedure;
        if (const auto routine = routines.find({kind, text(row, 0)}); routine != routines.end())
            routine->second.outputs.insert(text(row, 2));
    }
    for (auto& [key, routine] : routines) snapshot.routines.push_back(std::move(routine));
    for (const db::Row& row : runner.readRows(generatorUsesStatement)) {
        snapshot.usedGenerators.insert(text(row, 0));
        // A packaged routine's use is its package body's.
        const int type = number(row, 3) == 1 ? dependentPackageBody : number(row, 1);
        snapshot.users[text(row, 0)].insert({type, text(row, 2)});
    }
    if (rules.quotesDelimitStrings()) snapshot.namedLikeKeywords = generatorsNamedLikeKeywords(runner, snapshot);
    return snapshot;
}

void readSingleColumnKeys(db::StatementRunner& runner, CatalogueSnapshot& snapshot)
{
    for (const db::Row& row : runner.readRows(singleColumnKeysStatement))
        for (IntegerColumn& column : snapshot.integerColumns)
            if (column.table == text(row, 0) && column.column == text(row, 1)) {
                column.singleColumnKey = true;
                column.primaryKey = column.primaryKey || number(row, 2) == 1;
            }
}

std::optional<std::int64_t> largestOfType(int fieldType, int precision)
{
    std::int64_t largest = 0;
    switch (static_cast<FieldType>(fieldType)) {
    case FieldType::smallint: largest = INT16_MAX; break;
    case FieldType::integer: largest = INT32_MAX; break;
    case FieldType::bigint:
    case FieldType::int128: largest = INT64_MAX; break;
    // Every whole number up to 2^53 has a DOUBLE PRECISION of its own.
    case FieldType::doublePrecision: return std::int64_t{1} << 53;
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

}  // namespace qv::ties
