#include "ties/CatalogueSnapshot.h"

#include "db/DbError.h"
#include "db/StatementRunner.h"
#include "ties/ObjectTypes.h"
#include "ties/ServerRules.h"
#include "ties/Ties.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <variant>

namespace qv::ties {
namespace {

// RDB$SYSTEM_FLAG: what the database's users defined (NULL in older
// databases), and the engine's own objects.
constexpr int definedByUsers = 0;
constexpr int definedByEngine = 1;
// RDB$RELATION_TYPE of a persistent table, not a view, an external or a
// temporary table.
constexpr int persistentTable = 0;
// RDB$INDEX_TYPE of an ascending index (NULL in older databases); 1 is descending.
constexpr int ascendingIndex = 0;
// RDB$PARAMETER_TYPE of an output parameter.
constexpr int outputParameter = 1;

std::string code(int value)
{
    return std::to_string(value);
}

std::string code(RoutineKind kind)
{
    return code(static_cast<int>(kind));
}

// The system flag of the catalogue's row (by its alias and a dot, or none).
std::string systemFlag(const std::string& alias)
{
    return "COALESCE(" + alias + "RDB$SYSTEM_FLAG, " + code(definedByUsers) + ")";
}

// The SQL condition that the database's users defined the catalogue's row's object.
std::string definedByUsersOnly(const std::string& alias)
{
    return systemFlag(alias) + " = " + code(definedByUsers);
}

// The SQL condition that the column of RDB$RELATION_FIELDS (by its alias)
// leads an active ascending index of its table that holds every row. An
// expression index has no segments to lead; a partial index (from 5.0 on)
// holds only the rows its condition takes, and the search for the largest
// key would walk the table instead.
std::string leadsAscendingIndex(const std::string& relationField, const ServerRules& rules)
{
    const std::string& rf = relationField;
    return "EXISTS (SELECT 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
           "WHERE I.RDB$RELATION_NAME = " +
           rf + ".RDB$RELATION_NAME AND S.RDB$FIELD_NAME = " + rf +
           ".RDB$FIELD_NAME AND S.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND "
           "COALESCE(I.RDB$INDEX_TYPE, " +
           code(ascendingIndex) + ") = " + code(ascendingIndex) +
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
// part of a delimited name. The engine's own generators are left out.
std::string generatorsStatement()
{
    return "SELECT TRIM(TRAILING FROM RDB$GENERATOR_NAME) AS GENERATOR_NAME, " + systemFlag("") +
           " AS SYSTEM_FLAG, COALESCE(RDB$GENERATOR_INCREMENT, 1) AS GENERATOR_INCREMENT "
           "FROM RDB$GENERATORS WHERE " +
           systemFlag("") + " <> " + code(definedByEngine);
}

// Whether an index leads the column is asked of whole numbers only.
std::string keyColumnsStatement(const ServerRules& rules)
{
    const std::string integer = holdsWholeNumbers("F", rules);
    return "SELECT TRIM(TRAILING FROM RF.RDB$RELATION_NAME) AS RELATION_NAME, "
           "TRIM(TRAILING FROM RF.RDB$FIELD_NAME) AS FIELD_NAME, "
           "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_PRECISION, 0) AS FIELD_PRECISION, "
           "CASE WHEN " +
           integer + " AND " + leadsAscendingIndex("RF", rules) +
           " THEN 1 ELSE 0 END AS LEADS_ASCENDING_INDEX, "
           "TRIM(TRAILING FROM RF.RDB$GENERATOR_NAME) AS IDENTITY_GENERATOR, "
           "CASE WHEN COALESCE(R.RDB$RELATION_TYPE, " +
           code(persistentTable) + ") = " + code(persistentTable) +
           " AND R.RDB$EXTERNAL_FILE IS NULL THEN 1 ELSE 0 END AS PROVES_MAXIMUM "
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "WHERE " +
           definedByUsersOnly("R.") + " AND R.RDB$VIEW_BLR IS NULL AND (" + integer + " OR F.RDB$FIELD_TYPE IN (" +
           code(codeOf(FieldType::fixedText)) + ", " + code(codeOf(FieldType::varyingText)) + "))";
}

// Each table's primary or unique keys of a single column.
constexpr const char* singleColumnKeysStatement =
    "SELECT TRIM(TRAILING FROM C.RDB$RELATION_NAME) AS RELATION_NAME, TRIM(TRAILING FROM MIN(S.RDB$FIELD_NAME)) AS FIELD_NAME, "
    "MAX(CASE WHEN C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' THEN 1 ELSE 0 END) AS IS_PRIMARY_KEY "
    "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
    "WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') "
    "GROUP BY C.RDB$RELATION_NAME, C.RDB$INDEX_NAME HAVING COUNT(*) = 1";

// Every object that depends on a generator, a packaged routine by its package.
std::string generatorUsesStatement()
{
    return "SELECT TRIM(TRAILING FROM D.RDB$DEPENDED_ON_NAME) AS GENERATOR_NAME, D.RDB$DEPENDENT_TYPE, "
           "TRIM(TRAILING FROM COALESCE(D.RDB$PACKAGE_NAME, D.RDB$DEPENDENT_NAME)) AS DEPENDENT_NAME, "
           "CASE WHEN D.RDB$PACKAGE_NAME IS NULL THEN 0 ELSE 1 END AS IN_PACKAGE "
           "FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_TYPE = " +
           code(generatorObject);
}

// Every trigger's source whole, active or not, of a table or of the database.
std::string triggersStatement()
{
    return "SELECT TRIM(TRAILING FROM T.RDB$TRIGGER_NAME) AS TRIGGER_NAME, "
           "TRIM(TRAILING FROM T.RDB$RELATION_NAME) AS RELATION_NAME, T.RDB$TRIGGER_TYPE, "
           "T.RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS T WHERE " +
           definedByUsersOnly("T.");
}

// The routines outside packages, and the package bodies, with their sources
// whole; the first query names the columns.
std::string routinesStatement()
{
    const std::string usersOwn = definedByUsersOnly("");
    std::string sql = "SELECT " + code(RoutineKind::procedure) +
                      " AS ROUTINE_KIND, TRIM(TRAILING FROM RDB$PROCEDURE_NAME) AS ROUTINE_NAME, "
                      "RDB$PROCEDURE_SOURCE AS ROUTINE_SOURCE FROM RDB$PROCEDURES WHERE " +
                      usersOwn + " AND RDB$PACKAGE_NAME IS NULL";
    sql += " UNION ALL SELECT " + code(RoutineKind::function) +
           ", TRIM(TRAILING FROM RDB$FUNCTION_NAME), RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE " + usersOwn +
           " AND RDB$PACKAGE_NAME IS NULL";
    sql += " UNION ALL SELECT " + code(RoutineKind::packageBody) +
           ", TRIM(TRAILING FROM RDB$PACKAGE_NAME), RDB$PACKAGE_BODY_SOURCE FROM RDB$PACKAGES WHERE " + usersOwn;
    return sql;
}

// The procedures' output parameters, a packaged one's by its package.
std::string outputsStatement()
{
    return "SELECT TRIM(TRAILING FROM COALESCE(RDB$PACKAGE_NAME, RDB$PROCEDURE_NAME)) AS ROUTINE_NAME, "
           "CASE WHEN RDB$PACKAGE_NAME IS NULL THEN 0 ELSE 1 END AS IN_PACKAGE, "
           "TRIM(TRAILING FROM RDB$PARAMETER_NAME) AS PARAMETER_NAME "
           "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PARAMETER_TYPE = " +
           code(outputParameter) + " AND " + definedByUsersOnly("");
}

// What the triggers depend on: a generator, or a column of the trigger's own table.
std::string triggerDependenciesStatement()
{
    return "SELECT TRIM(TRAILING FROM D.RDB$DEPENDENT_NAME) AS TRIGGER_NAME, D.RDB$DEPENDED_ON_TYPE, "
           "TRIM(TRAILING FROM D.RDB$DEPENDED_ON_NAME) AS DEPENDED_ON_NAME, "
           "TRIM(TRAILING FROM D.RDB$FIELD_NAME) AS FIELD_NAME "
           "FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
           "WHERE D.RDB$DEPENDENT_TYPE = " +
           code(triggerObject) + " AND " + definedByUsersOnly("T.") +
           " AND (D.RDB$DEPENDED_ON_TYPE = " + code(generatorObject) +
           " OR (D.RDB$DEPENDED_ON_TYPE = " + code(tableObject) +
           " AND D.RDB$DEPENDED_ON_NAME = T.RDB$RELATION_NAME AND D.RDB$FIELD_NAME IS NOT NULL))";
}

// The named column as text, "" for NULL.
std::string text(const db::Row& row, std::string_view column)
{
    return row.textNamed(column).value_or("");
}

// The named column where it is an integer; nothing for NULL.
std::optional<std::int64_t> integer(const db::Row& row, std::string_view column)
{
    const auto* value = std::get_if<std::int64_t>(&row.valueNamed(column));
    return value ? std::optional(*value) : std::nullopt;
}

// A catalogue's code, 0 for NULL.
int number(const db::Row& row, std::string_view column)
{
    return static_cast<int>(integer(row, column).value_or(0));
}

// One of the queries' own yes (1) or no (0).
bool says(const db::Row& row, std::string_view column)
{
    return number(row, column) == 1;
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
    for (const db::Row& row : runner.readRows(generatorsStatement())) {
        const std::string generator = text(row, "GENERATOR_NAME");
        if (number(row, "SYSTEM_FLAG") == definedByUsers) snapshot.userGenerators.insert(generator);
        snapshot.increments[generator] = integer(row, "GENERATOR_INCREMENT").value_or(1);
    }
    for (const db::Row& row : runner.readRows(keyColumnsStatement(rules))) {
        const int fieldType = number(row, "RDB$FIELD_TYPE");
        const auto largest = largestOfType(fieldType, number(row, "FIELD_PRECISION"));
        if (!largest) {
            snapshot.textColumns.insert({text(row, "RELATION_NAME"), text(row, "FIELD_NAME")});
            continue;
        }
        snapshot.integerColumns.push_back({.table = text(row, "RELATION_NAME"),
                                           .column = text(row, "FIELD_NAME"),
                                           .largest = *largest,
                                           .leadsAscendingIndex = says(row, "LEADS_ASCENDING_INDEX"),
                                           .identityGenerator = text(row, "IDENTITY_GENERATOR"),
                                           .wide = fieldType == codeOf(FieldType::int128),
                                           .provesMaximum = says(row, "PROVES_MAXIMUM")});
    }
    for (const IntegerColumn& column : snapshot.integerColumns)
        if (const auto increment = snapshot.increments.find(column.identityGenerator);
            increment != snapshot.increments.end())
            increment->second = rules.identityStep(increment->second);
    std::map<std::string, TriggerFacts> triggers;
    for (const db::Row& row : runner.readRows(triggersStatement())) {
        TriggerFacts& trigger = triggers[text(row, "TRIGGER_NAME")];
        trigger.name = text(row, "TRIGGER_NAME");
        trigger.table = text(row, "RELATION_NAME");
        trigger.type = number(row, "RDB$TRIGGER_TYPE");
        trigger.source = row.textNamed("RDB$TRIGGER_SOURCE");
    }
    for (const db::Row& row : runner.readRows(triggerDependenciesStatement())) {
        const auto trigger = triggers.find(text(row, "TRIGGER_NAME"));
        if (trigger == triggers.end()) continue;
        if (number(row, "RDB$DEPENDED_ON_TYPE") == generatorObject)
            trigger->second.generators.insert(text(row, "DEPENDED_ON_NAME"));
        else
            trigger->second.columns.insert(text(row, "FIELD_NAME"));
    }
    for (auto& [name, trigger] : triggers) snapshot.triggers.push_back(std::move(trigger));
    std::map<std::pair<RoutineKind, std::string>, RoutineFacts> routines;
    for (const db::Row& row : runner.readRows(routinesStatement())) {
        const auto kind = static_cast<RoutineKind>(number(row, "ROUTINE_KIND"));
        const std::string name = text(row, "ROUTINE_NAME");
        routines[{kind, name}] = {kind, name, row.textNamed("ROUTINE_SOURCE"), {}};
    }
    for (const db::Row& row : runner.readRows(outputsStatement())) {
        const RoutineKind kind = says(row, "IN_PACKAGE") ? RoutineKind::packageBody : RoutineKind::procedure;
        if (const auto routine = routines.find({kind, text(row, "ROUTINE_NAME")}); routine != routines.end())
            routine->second.outputs.insert(text(row, "PARAMETER_NAME"));
    }
    for (auto& [key, routine] : routines) snapshot.routines.push_back(std::move(routine));
    for (const db::Row& row : runner.readRows(generatorUsesStatement())) {
        const std::string generator = text(row, "GENERATOR_NAME");
        snapshot.usedGenerators.insert(generator);
        // A packaged routine's use is its package body's.
        const int type = says(row, "IN_PACKAGE") ? packageBodyObject : number(row, "RDB$DEPENDENT_TYPE");
        snapshot.users[generator].insert({type, text(row, "DEPENDENT_NAME")});
    }
    if (rules.quotesDelimitStrings()) snapshot.namedLikeKeywords = generatorsNamedLikeKeywords(runner, snapshot);
    return snapshot;
}

void readSingleColumnKeys(db::StatementRunner& runner, CatalogueSnapshot& snapshot)
{
    for (const db::Row& row : runner.readRows(singleColumnKeysStatement))
        for (IntegerColumn& column : snapshot.integerColumns)
            if (column.table == text(row, "RELATION_NAME") && column.column == text(row, "FIELD_NAME")) {
                column.singleColumnKey = true;
                column.primaryKey = column.primaryKey || says(row, "IS_PRIMARY_KEY");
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
