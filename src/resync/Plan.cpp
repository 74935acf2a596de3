#include "resync/Plan.h"

#include "resync/Ties.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv::resync {
namespace {

// A list entry's column, by its plain names; what the snapshot knows of it,
// where the snapshot was read.
PlannedColumn listColumn(const CatalogueEntry& entry, const CatalogueSnapshot* snapshot)
{
    PlannedColumn planned{{entry.table, entry.column(), TieSource::catalogue}, {entry.table, entry.column()}, {}};
    if (!snapshot) return planned;
    if (const IntegerColumn* integer = snapshot->integerColumn(entry.table, entry.column())) {
        planned.largest = integer->largest;
        if (integer->leadsAscendingIndex) planned.sql.read = MaximumRead::index;
    }
    planned.holdsText = snapshot->holdsText(entry.table, entry.column());
    return planned;
}

PlannedEntry listEntry(const CatalogueEntry& entry, const CatalogueSnapshot* snapshot)
{
    return {entry.generator, entry.generator, TieSource::catalogue, {listColumn(entry, snapshot)},
            Treatment::actionHolds, false, false};
}

bool readsTogether(const PlannedEntry& entry, const CatalogueSnapshot& snapshot, const RunKind& kind)
{
    if (entry.treatment == Treatment::absent) return false;
    if (entry.source == TieSource::catalogue && !snapshot.userGenerators.count(entry.generator)) return false;
    if (entry.identity && entry.changedBy(kind) && !kind.raises()) return false;
    return std::all_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.largest.has_value(); });
}

// A column the database's catalogue ties: its names enter SQL only as
// delimited identifiers. Nothing for a name no identifier can spell.
std::optional<PlannedColumn> tiedColumn(const TiedColumn& tie, const CatalogueSnapshot& snapshot)
{
    const auto table = delimited(tie.table);
    const auto column = delimited(tie.column);
    if (!table || !column) return std::nullopt;
    const IntegerColumn* integer = snapshot.integerColumn(tie.table, tie.column);
    return PlannedColumn{tie, {*table, *column, integer->leadsAscendingIndex ? MaximumRead::index : MaximumRead::scan},
                         integer->largest, false};
}

void addTiedColumn(PlannedEntry& entry, const TiedColumn& tie, const CatalogueSnapshot& snapshot, Plan& plan)
{
    if (const auto column = tiedColumn(tie, snapshot)) entry.columns.push_back(*column);
    else plan.unquotable.push_back(tie.table + "." + tie.column);
}

}  // namespace

std::optional<std::int64_t> PlannedEntry::largest() const
{
    std::optional<std::int64_t> narrowest;
    for (const PlannedColumn& column : columns)
        if (column.largest) narrowest = std::min(narrowest.value_or(*column.largest), *column.largest);
    return narrowest;
}

Plan planWindowRun(std::span<const CatalogueEntry> list)
{
    Plan plan;
    for (const CatalogueEntry& entry : list) plan.entries.push_back(listEntry(entry, nullptr));
    return plan;
}

Plan planRun(std::span<const CatalogueEntry> list, const CatalogueSnapshot& snapshot, const RunKind& kind)
{
    Plan plan;
    plan.tiesRead = true;
    const auto ties = tiesIn(snapshot);
    std::set<std::string> listed;
    for (const CatalogueEntry& entry : list) {
        PlannedEntry planned = listEntry(entry, &snapshot);
        listed.insert(entry.generator);
        if (kind.changesEveryTied() && !snapshot.userGenerators.count(entry.generator))
            planned.treatment = Treatment::absent;
        // A trigger may feed the same generator from another table's column too.
        if (const auto tied = ties.find(entry.generator); tied != ties.end())
            for (const TiedColumn& tie : tied->second)
                if (tie.table != entry.table || tie.column != entry.column())
                    addTiedColumn(planned, tie, snapshot, plan);
        plan.entries.push_back(std::move(planned));
    }
    for (const auto& [generator, columns] : ties) {
        if (listed.count(generator)) continue;
        const auto generatorInSql = delimited(generator);
        if (!generatorInSql) {
            plan.unquotable.push_back(generator);
            continue;
        }
        PlannedEntry planned{generator, *generatorInSql, columns.front().source, {},
                             kind.changesEveryTied() ? Treatment::actionHolds : Treatment::tiedOnly, false, false};
        for (const TiedColumn& tie : columns) addTiedColumn(planned, tie, snapshot, plan);
        if (planned.columns.empty()) continue;
        planned.source = planned.columns.front().tie.source;
        planned.identity = planned.source == TieSource::identity;
        plan.entries.push_back(std::move(planned));
    }
    for (const std::string& generator : snapshot.userGenerators)
        if (!listed.count(generator) && !ties.count(generator)) plan.untied.push_back(generator);
    for (PlannedEntry& planned : plan.entries) planned.readsTogether = readsTogether(planned, snapshot, kind);
    return plan;
}

}  // namespace qv::resync
