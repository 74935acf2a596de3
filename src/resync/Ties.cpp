#include "resync/Ties.h"

#include "db/StatementRunner.h"
#include "resync/Statements.h"
#include "resync/TriggerSource.h"

#include <algorithm>

namespace qv::resync {
namespace {

// Every name read as stored: trailing blanks are padding, leading ones are
// part of a delimited name.
constexpr const char* userGeneratorsStatement =
    "SELECT TRIM(TRAILING FROM RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0";

std::string integerColumnsStatement()
{
    return "SELECT TRIM(TRAILING FROM RF.RDB$RELATION_NAME), TRIM(TRAILING FROM RF.RDB$FIELD_NAME), "
           "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_PRECISION, 0), "
           "CASE WHEN " + leadsAscendingIndex("RF") + " THEN 1 ELSE 0 END, "
           "CASE WHEN EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
           "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "AND C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME "
           "AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS O WHERE O.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
           "AND O.RDB$FIELD_NAME <> RF.RDB$FIELD_NAME)) THEN 1 ELSE 0 END, "
           "TRIM(TRAILING FROM RF.RDB$GENERATOR_NAME) "
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL AND " + isExactInteger("F");
}

// A source is read up to its first 8,000 characters, where a key's
// assignment stands in every trigger written by hand.
constexpr const char* triggersStatement =
    "SELECT TRIM(TRAILING FROM T.RDB$TRIGGER_NAME), TRIM(TRAILING FROM T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, "
    "CASE WHEN T.RDB$TRIGGER_SOURCE IS NULL THEN 0 ELSE 1 END, "
    "CAST(SUBSTRING(T.RDB$TRIGGER_SOURCE FROM 1 FOR 8000) AS VARCHAR(8000)) "
    "FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0 "
    "AND T.RDB$RELATION_NAME IS NOT NULL";

// Type 14: a generator; type 0 with a field: a column of the trigger's own table.
constexpr const char* triggerDependenciesStatement =
    "SELECT TRIM(TRAILING FROM D.RDB$DEPENDENT_NAME), D.RDB$DEPENDED_ON_TYPE, "
    "TRIM(TRAILING FROM D.RDB$DEPENDED_ON_NAME), TRIM(TRAILING FROM D.RDB$FIELD_NAME) "
    "FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
    "WHERE D.RDB$DEPENDENT_TYPE = 2 AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND (D.RDB$DEPENDED_ON_TYPE = 14 "
    "OR (D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDED_ON_NAME = T.RDB$RELATION_NAME "
    "AND D.RDB$FIELD_NAME IS NOT NULL))";

constexpr const char* engineVersionStatement =
    "SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE";

std::string text(const db::Row& row, std::size_t index)
{
    return row.at(index).value_or("");
}

int number(const db::Row& row, std::size_t index)
{
    return static_cast<int>(integerIn(text(row, index)).value_or(0));
}

void addTie(std::vector<TiedColumn>& ties, TiedColumn tie)
{
    if (std::find(ties.begin(), ties.end(), tie) == ties.end()) ties.push_back(std::move(tie));
}

// The column a trigger ties to the generator, by the rules of tiesIn.
std::optional<std::string> columnTiedBy(const TriggerFacts& trigger, const std::string& generator,
                                        const CatalogueFacts& facts)
{
    if (trigger.source) {
        const auto column = columnAssignedFrom(*trigger.source, generator);
        if (column && facts.integerColumn(trigger.table, *column)) return column;
        return std::nullopt;
    }
    std::vector<const IntegerColumn*> integers;
    for (const std::string& column : trigger.columns)
        if (const IntegerColumn* integer = facts.integerColumn(trigger.table, column)) integers.push_back(integer);
    if (integers.size() == 1 && integers.front()->singleColumnKey) return integers.front()->column;
    return std::nullopt;
}

}  // namespace

const IntegerColumn* CatalogueFacts::integerColumn(const std::string& table, const std::string& column) const
{
    for (const IntegerColumn& integer : integerColumns)
        if (integer.table == table && integer.column == column) return &integer;
    return nullptr;
}

CatalogueFacts readCatalogueFacts(db::StatementRunner& runner)
{
    CatalogueFacts facts;
    for (const db::Row& row : runner.readRows(userGeneratorsStatement)) facts.userGenerators.insert(text(row, 0));
    for (const db::Row& row : runner.readRows(integerColumnsStatement())) {
        IntegerColumn column{text(row, 0), text(row, 1), 0, number(row, 4) == 1, number(row, 5) == 1,
                             text(row, 6)};
        column.largest = largestOfType(number(row, 2), number(row, 3)).value_or(0);
        facts.integerColumns.push_back(std::move(column));
    }
    std::map<std::string, TriggerFacts> triggers;
    for (const db::Row& row : runner.readRows(triggersStatement)) {
        TriggerFacts& trigger = triggers[text(row, 0)];
        trigger.table = text(row, 1);
        trigger.type = number(row, 2);
        if (number(row, 3) == 1) trigger.source = text(row, 4);
    }
    for (const db::Row& row : runner.readRows(triggerDependenciesStatement)) {
        const auto trigger = triggers.find(text(row, 0));
        if (trigger == triggers.end()) continue;
        if (number(row, 1) == 14) trigger->second.generators.insert(text(row, 2));
        else trigger->second.columns.insert(text(row, 3));
    }
    for (auto& [name, trigger] : triggers) facts.triggers.push_back(std::move(trigger));
    facts.engineVersion = text(runner.readRow(engineVersionStatement), 0);
    return facts;
}

// A trigger's type holds when it fires (before or after) and up to three
// actions in slots of two bits each: 1 insert, 2 update, 3 delete.
bool firesBeforeInsert(int triggerType)
{
    if (triggerType <= 0 || triggerType >= 8192) return false;  // 8192 and above: the database's own triggers
    const int encoded = triggerType + 1;
    if ((encoded & 1) != 0) return false;  // after
    for (int slot = 1; slot <= 3; ++slot)
        if (((encoded >> (slot * 2 - 1)) & 3) == 1) return true;
    return false;
}

std::map<std::string, std::vector<TiedColumn>> tiesIn(const CatalogueFacts& facts)
{
    std::map<std::string, std::vector<TiedColumn>> ties;
    for (const TriggerFacts& trigger : facts.triggers) {
        if (!firesBeforeInsert(trigger.type)) continue;
        for (const std::string& generator : trigger.generators) {
            if (!facts.userGenerators.count(generator)) continue;
            if (const auto column = columnTiedBy(trigger, generator, facts))
                addTie(ties[generator], {trigger.table, *column, TieSource::trigger});
        }
    }
    for (const IntegerColumn& column : facts.integerColumns)
        if (!column.identityGenerator.empty())
            addTie(ties[column.identityGenerator], {column.table, column.column, TieSource::identity});
    return ties;
}

std::optional<std::string> delimited(const std::string& name)
{
    if (name.empty()) return std::nullopt;
    std::string quoted = "\"";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace qv::resync
