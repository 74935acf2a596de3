/*
 * Names, declares and reads back the largest value of each column; declaring and reading share
 * eachMaximumColumn, so the names cannot drift apart.
 */
#include "resync/EntryOutcome.h"

#include "resync/Refusals.h"

namespace qv::resync {

std::string eachMaximumColumn(std::size_t place)
{
    return "MAXIMUM_" + std::to_string(place + 1);
}

std::string eachMaximum(std::size_t columns)
{
    if (columns < 2) return "";
    std::string outputs;
    for (std::size_t i = 0; i < columns; ++i) outputs += ", " + eachMaximumColumn(i) + " BIGINT";
    return outputs;
}

std::vector<std::int64_t> columnMaximaIn(const db::Row& row, const PlannedEntry& entry, std::int64_t keyMaximum)
{
    // Matches eachMaximum, which declares nothing for one column; two give ", MAXIMUM_1 BIGINT,
    // MAXIMUM_2 BIGINT".
    if (entry.columns.size() == 1) return {keyMaximum};
    std::vector<std::int64_t> maxima;
    maxima.reserve(entry.columns.size());
    for (std::size_t i = 0; i < entry.columns.size(); ++i)
        maxima.push_back(integerOrRefuse(row, eachMaximumColumn(i), maximumOf(entry)));
    return maxima;
}

}  // namespace qv::resync
