#include "resync/PlainQueries.h"

#include "resync/EntryOutcome.h"
#include "resync/IndexSearch.h"

namespace qv::resync {
namespace {

// KEY_MAXIMUM and, with several columns, each one's largest value, over
// RDB$DATABASE. A wider column gives its maximum as text, which a client of
// Firebird 3 takes from a Firebird 4 server (it knows no INT128); with
// several, the program finds the largest and KEY_MAXIMUM is NULL.
std::string wholeMaxima(const PlannedEntry& entry)
{
    const std::string bound = boundOf(entry);
    const auto wholeMaximum = [&bound](const PlannedColumn& planned) {
        const ColumnInSql& key = planned.sql;
        const std::string maximum =
            "(SELECT COALESCE(" + bound + "(" + key.table + "." + key.column + "), 0) FROM " + key.table + ")";
        return planned.wide ? "CAST(" + maximum + " AS VARCHAR(40))" : maximum;
    };
    if (entry.columns.size() == 1) return wholeMaximum(entry.columns.front()) + " AS KEY_MAXIMUM";
    if (entry.hasWideColumn()) {
        std::string each;
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            each += ", " + wholeMaximum(entry.columns[i]) + " AS " + eachMaximumColumn(i);
        return "CAST(NULL AS VARCHAR(40)) AS KEY_MAXIMUM" + each;
    }
    std::string largest = std::string(entry.downward ? "MINVALUE" : "MAXVALUE") + "(0";
    std::string each;
    for (std::size_t i = 0; i < entry.columns.size(); ++i) {
        largest += ", " + wholeMaximum(entry.columns[i]);
        each += ", " + wholeMaximum(entry.columns[i]) + " AS " + eachMaximumColumn(i);
    }
    return largest + ") AS KEY_MAXIMUM" + each;
}

// With several columns, each one's largest value, from the inner query M.
std::string eachMaximumOfM(const PlannedEntry& entry)
{
    std::string each;
    for (std::size_t i = 0; entry.columns.size() > 1 && i < entry.columns.size(); ++i)
        each += ", M." + eachMaximumColumn(i);
    return each;
}

// Raises by the difference, when positive, in the query that reads the
// generator for it: values handed out meanwhile are neither lost nor
// repeated. Firebird keeps no order among a query's expressions, so the value
// before that GENERATOR_VALUE gives may already be the one after: the caller reads
// it beforehand.
std::string plainRaise(const PlannedEntry& entry, const std::string& maxima, const std::string& each)
{
    const std::string& generator = entry.generatorInSql;
    const std::string difference = "M.KEY_MAXIMUM - GEN_ID(" + generator + ", 0)";
    const char* passes = entry.downward ? " <= " : " >= ";
    const std::string raise = entry.increment > 1 || entry.increment < -1
                                  ? "CASE WHEN " + difference + passes + std::to_string(entry.increment) + " THEN " +
                                        difference + " ELSE 0 END"
                                  : std::string(entry.downward ? "MINVALUE(" : "MAXVALUE(") + difference + ", 0)";
    return "SELECT M.GENERATOR_VALUE, M.KEY_MAXIMUM, GEN_ID(" + generator + ", " + raise + ") AS VALUE_AFTER" + each +
           " FROM (SELECT GEN_ID(" + generator + ", 0) AS GENERATOR_VALUE, " + maxima + " FROM RDB$DATABASE) M";
}

}  // namespace

std::string plainReading(const PlannedEntry& entry)
{
    return "SELECT GEN_ID(" + entry.generatorInSql + ", 0) AS GENERATOR_VALUE, " + wholeMaxima(entry) +
           " FROM RDB$DATABASE";
}

std::string plainRaising(const PlannedEntry& entry)
{
    return plainRaise(entry, wholeMaxima(entry), eachMaximumOfM(entry));
}

std::string plainRaisingTo(const PlannedEntry& entry, std::int64_t maximum)
{
    return plainRaise(entry, std::to_string(maximum) + " AS KEY_MAXIMUM", "");
}

}  // namespace qv::resync
