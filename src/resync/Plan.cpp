#include "resync/Plan.h"

#include "ties/ObjectTypes.h"
#include "ties/Ties.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv::resync {
namespace {

// The index search holds values in BIGINT variables: a column that may hold
// wider ones is read whole.
MaximumRead readOf(const ties::IntegerColumn& integer)
{
    return integer.leadsAscendingIndex && !integer.wide ? MaximumRead::index : MaximumRead::scan;
}

// A column as it enters the run's statements, with what the snapshot knows
// of its type.
PlannedColumn plannedColumn(const ties::TiedColumn& tie, ColumnInSql sql, const ties::CatalogueSnapshot& snapshot)
{
    PlannedColumn planned{tie, std::move(sql), {}};
    if (const ties::IntegerColumn* integer = snapshot.integerColumn(tie.table, tie.column)) {
        planned.largest = integer->largest;
        planned.wide = integer->wide;
        planned.sql.read = readOf(*integer);
    }
    planned.holdsText = snapshot.holdsText(tie.table, tie.column);
    return planned;
}

// A list entry's column, by its plain names; what the snapshot knows of it,
// where the snapshot was read.
PlannedColumn listColumn(const ties::ListEntry& entry, const ties::CatalogueSnapshot* snapshot)
{
    const ties::TiedColumn tie{entry.table, entry.column(), ties::TieSource::list};
    if (!snapshot) return {tie, {entry.table, entry.column()}, {}};
    return plannedColumn(tie, {entry.table, entry.column()}, *snapshot);
}

PlannedEntry listEntry(const ties::ListEntry& entry, const ties::CatalogueSnapshot* snapshot)
{
    return {.generator = entry.generator,
            .generatorInSql = entry.generator,
            .source = ties::TieSource::list,
            .columns = {listColumn(entry, snapshot)},
            .mayLower = true};
}

// The list describes the business system's schema: most of its tables are there.
bool holdsTheListsSchema(std::span<const ties::ListEntry> list, const ties::CatalogueSnapshot& snapshot)
{
    std::set<std::string> tables;
    std::size_t found = 0;
    for (const ties::ListEntry& entry : list)
        if (tables.insert(entry.table).second) found += snapshot.hasTable(entry.table);
    return found * 2 > tables.size();
}

// A guess only raises, and a generator numbered downward only moves down
// past its bound, as a raise moves up; a report tells what the run's action
// would do.
Handling handlingOf(const PlannedEntry& entry, const RunKind& kind)
{
    const bool onlyRaises = kind.raises() || !entry.mayLower || entry.downward;
    if (!kind.changes()) return onlyRaises ? Handling::tellRaise : Handling::tellSet;
    if (entry.treatment != Treatment::actionHolds) return Handling::leftAlone;
    return onlyRaises ? Handling::raise : Handling::set;
}

bool readsTogether(const PlannedEntry& entry, const ties::CatalogueSnapshot& snapshot)
{
    if (entry.treatment == Treatment::absent) return false;
    if (!entry.identity && !snapshot.userGenerators.count(entry.generator)) return false;
    if (entry.identity && entry.handling == Handling::set) return false;
    // The shared statement steps every generator by 1, upward, and holds BIGINTs.
    if (entry.increment != 1 || entry.downward || entry.hasWideColumn()) return false;
    return std::all_of(entry.columns.begin(), entry.columns.end(),
                       [](const PlannedColumn& column) { return column.largest.has_value(); });
}

// A column the database's catalogue ties: its names enter SQL only as
// identifiers that spell them. Nothing for a name no identifier can spell.
std::optional<PlannedColumn> tiedColumn(const ties::TiedColumn& tie, const ties::CatalogueSnapshot& snapshot)
{
    const auto table = ties::nameInSql(tie.table, snapshot.rules);
    const auto column = ties::nameInSql(tie.column, snapshot.rules);
    if (!table || !column) return std::nullopt;
    return plannedColumn(tie, {*table, *column}, snapshot);
}

void addTiedColumn(PlannedEntry& entry, const ties::TiedColumn& tie, const ties::CatalogueSnapshot& snapshot,
                   Plan& plan)
{
    if (const auto column = tiedColumn(tie, snapshot))
        entry.columns.push_back(*column);
    else
        plan.unquotable.push_back(tie.table + "." + tie.column);
}

}  // namespace

std::string PlannedEntry::qualifiedColumn() const
{
    return ties::writtenName(table()) + "." + ties::writtenName(column());
}

bool PlannedEntry::hasWideColumn() const
{
    return std::any_of(columns.begin(), columns.end(), [](const PlannedColumn& column) { return column.wide; });
}

std::optional<std::int64_t> PlannedEntry::largest() const
{
    std::optional<std::int64_t> narrowest;
    for (const PlannedColumn& column : columns)
        if (column.largest) narrowest = std::min(narrowest.value_or(*column.largest), *column.largest);
    return narrowest;
}

Plan planWindowRun(std::span<const ties::ListEntry> list)
{
    Plan plan;
    plan.windowRun = true;
    for (const ties::ListEntry& entry : list) {
        plan.entries.push_back(listEntry(entry, nullptr));
        plan.entries.back().handling = Handling::set;
    }
    return plan;
}

namespace {

// A temporary or external table's rows prove no largest key.
void doubtColumnsProvingNothing(PlannedEntry& planned, const ties::CatalogueSnapshot& snapshot)
{
    for (const PlannedColumn& column : planned.columns) {
        const ties::IntegerColumn* integer = snapshot.integerColumn(column.tie.table, column.tie.column);
        const ties::TieDoubt doubt{ties::TieDoubt::Kind::provesNothing, ties::tableObject, column.tie.table};
        if (integer && !integer->provesMaximum &&
            std::find(planned.doubts.begin(), planned.doubts.end(), doubt) == planned.doubts.end())
            planned.doubts.push_back(doubt);
    }
}

// A list entry, trusting the database over the list: on the list's schema its
// column, and any other column the database ties to its generator; where its
// column is missing, or on another schema, the database's ties alone, or else
// a guess by the generator's name. On another schema the list's own column is
// a guess too.
PlannedEntry plannedListEntry(const ties::ListEntry& entry, const ties::CatalogueSnapshot& snapshot,
                              const std::map<std::string, ties::GeneratorTie>& generatorTies, bool listsSchema,
                              Plan& plan)
{
    PlannedEntry planned = listEntry(entry, &snapshot);
    auto tied = generatorTies.find(entry.generator);
    if (tied != generatorTies.end()) planned.doubts.assign(tied->second.doubts.begin(), tied->second.doubts.end());
    if (tied != generatorTies.end() && tied->second.columns.empty()) tied = generatorTies.end();
    const bool ownColumn = snapshot.hasColumn(entry.table, entry.column());
    if (tied != generatorTies.end()) {
        const bool keepsOwnColumn = ownColumn && listsSchema;
        if (!keepsOwnColumn) planned.columns.clear();
        for (const ties::TiedColumn& tie : tied->second.columns)
            if (!keepsOwnColumn || tie.table != entry.table || tie.column != entry.column())
                addTiedColumn(planned, tie, snapshot, plan);
    } else if (!ownColumn) {
        if (const auto guess = ties::tieByName(entry.generator, snapshot)) {
            planned.columns.clear();
            addTiedColumn(planned, *guess, snapshot, plan);
        }
    }
    if (planned.columns.empty()) planned.columns = {listColumn(entry, &snapshot)};
    planned.source = planned.columns.front().tie.source;
    planned.identity = planned.source == ties::TieSource::identity;
    doubtColumnsProvingNothing(planned, snapshot);
    planned.mayLower = planned.doubts.empty() && !ties::isGuess(planned.source) &&
                       (listsSchema || planned.source != ties::TieSource::list);
    return planned;
}

}  // namespace

Plan planRun(std::span<const ties::ListEntry> list, const ties::CatalogueSnapshot& snapshot, const RunKind& kind)
{
    Plan plan;
    plan.tiesRead = true;
    plan.listsSchema = holdsTheListsSchema(list, snapshot);
    auto generatorTies = ties::tiesIn(snapshot, list);
    std::set<std::string> listed;
    for (const ties::ListEntry& entry : list) {
        PlannedEntry planned = plannedListEntry(entry, snapshot, generatorTies, plan.listsSchema, plan);
        listed.insert(entry.generator);
        if (kind.changesEveryTied() && !snapshot.userGenerators.count(entry.generator))
            planned.treatment = Treatment::absent;
        plan.entries.push_back(std::move(planned));
    }
    // The generators no rule ties but a name may guess; the rest are untied.
    for (const std::string& generator : snapshot.userGenerators) {
        const auto tied = generatorTies.find(generator);
        if (listed.count(generator) || (tied != generatorTies.end() && !tied->second.columns.empty())) continue;
        const auto guess = ties::tieByName(generator, snapshot);
        if (guess)
            generatorTies[generator].columns = {*guess};
        else
            plan.untied.push_back(generator);
    }
    for (const auto& [generator, tie] : generatorTies) {
        if (listed.count(generator) || tie.columns.empty()) continue;
        const auto generatorInSql = ties::nameInSql(generator, snapshot.rules);
        if (!generatorInSql || snapshot.namedLikeKeywords.count(generator)) {
            plan.unquotable.push_back(generator);
            continue;
        }
        PlannedEntry planned{.generator = generator,
                             .generatorInSql = *generatorInSql,
                             .source = tie.columns.front().source,
                             .columns = {},
                             .treatment = kind.changesEveryTied() ? Treatment::actionHolds : Treatment::tiedOnly};
        for (const ties::TiedColumn& column : tie.columns) addTiedColumn(planned, column, snapshot, plan);
        if (planned.columns.empty()) continue;
        planned.source = planned.columns.front().tie.source;
        planned.identity = planned.source == ties::TieSource::identity;
        planned.doubts.assign(tie.doubts.begin(), tie.doubts.end());
        doubtColumnsProvingNothing(planned, snapshot);
        planned.mayLower = planned.doubts.empty() && !ties::isGuess(planned.source);
        plan.entries.push_back(std::move(planned));
    }
    for (PlannedEntry& planned : plan.entries) {
        if (const auto increment = snapshot.increments.find(planned.generator); increment != snapshot.increments.end())
            planned.increment = increment->second;
        // The step its sources draw it with is the step to its next value.
        if (const auto tie = generatorTies.find(planned.generator); tie != generatorTies.end()) {
            if (tie->second.step) planned.increment = *tie->second.step;
            planned.downward = tie->second.downward;
        }
        // The index search finds a largest value: a smallest is read whole.
        if (planned.downward)
            for (PlannedColumn& column : planned.columns) column.sql.read = MaximumRead::scan;
        // The maxima of wider columns are read by plain queries, as they are.
        planned.plainQueries = planned.hasWideColumn();
        planned.handling = handlingOf(planned, kind);
        planned.readsTogether = readsTogether(planned, snapshot);
        // A database of dialect 1 takes no PSQL that declares a BIGINT: each
        // entry is read whole, by a plain query of its own.
        if (!snapshot.rules.plainQueriesOnly()) continue;
        planned.readsTogether = false;
        planned.plainQueries = true;
        for (PlannedColumn& column : planned.columns) column.sql.read = MaximumRead::scan;
    }
    return plan;
}

}  // namespace qv::resync
