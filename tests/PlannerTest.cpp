// The plan is a function of the list, the database's catalogue and the run's
// kind: no database is needed to see what each entry gets.
#include "resync/Plan.h"

#include <gtest/gtest.h>

using namespace qv::resync;

using namespace qv::ties;

namespace {

// SUMIDO is left out of the snapshot below on purpose: it stands for a listed table that the
// database lacks.
const ListEntry list[] = {
    {"GEN_CAIXA_ID", "CAIXA.ID", "CAIXA"},
    {"SERVICO_CODIGO", "SERSERVICOS.CODIGO", "SERSERVICOS"},
    {"GEN_SUMIDO_ID", "SUMIDO.ID", "SUMIDO"},
    {"GEN_DAVSID", "DAVS.ID", "DAVS"},
};

// CAIXA.ID a BIGINT key, also fed by a trigger of ENTREGAS; SERSERVICOS.CODIGO
// text; DAVS.ID an INTEGER without an index; GEN_ENTREGAS fed by a trigger
// alone, "RDB$3" an identity's, GEN_SOLTO tied to nothing, and a name with a
// line break in it.
CatalogueSnapshot snapshot()
{
    // The pieces refer to one another by name. A trigger ties a generator to a column through the
    // two names it carries, so renaming a table, column or generator in one place alone silently
    // changes what gets tied.
    CatalogueSnapshot snapshot;
    snapshot.userGenerators = {"GEN_CAIXA_ID", "SERVICO_CODIGO", "GEN_DAVSID",
                               "GEN_ENTREGAS", "GEN_SOLTO",      "GEN\nQUEBRADO"};
    // The third field is the largest value the column's type can hold, such as 32767 for NOTAS.ID;
    // the last names the generator behind an identity column and is empty for the others.
    snapshot.integerColumns = {{"CAIXA", "ID", INT64_MAX, true, true, ""},
                               {"DAVS", "ID", INT32_MAX, false, false, ""},
                               {"ENTREGAS", "ID", INT32_MAX, true, true, ""},
                               {"NOTAS", "ID", 32767, true, true, "RDB$3"},
                               {"LOTES", "ID", INT64_MAX, true, true, ""}};
    snapshot.textColumns = {{"SERSERVICOS", "CODIGO"}};
    // Whichever fires first numbers the row; the other keeps its number.
    snapshot.triggers = {
        {"ENTREGAS", 1, "AS BEGIN NEW.ID = COALESCE(NEW.ID, GEN_ID(GEN_ENTREGAS, 1)); END", {"GEN_ENTREGAS"}, {"ID"}},
        {"ENTREGAS", 1, "AS BEGIN NEW.ID = COALESCE(NEW.ID, GEN_ID(GEN_CAIXA_ID, 1)); END", {"GEN_CAIXA_ID"}, {"ID"}},
        {"LOTES", 1, std::nullopt, {"GEN\nQUEBRADO"}, {"ID"}}};
    return snapshot;
}

// The reference points into the plan, so the plan must outlive it. A generator that was not
// planned throws, which fails the test with its name instead of reading a wrong entry.
const PlannedEntry& entryFor(const Plan& plan, const std::string& generator)
{
    for (const PlannedEntry& entry : plan.entries)
        if (entry.generator == generator) return entry;
    throw std::runtime_error("not planned: " + generator);
}

}  // namespace

TEST(Planner, ListEntriesComeFirstWithWhatTheCatalogueSaysOfTheirColumns)
{
    const Plan plan = planRun(list, snapshot(), RunKind::commandLine(Action::set, TiedGenerators::reported));
    // The indexing below needs these four entries, so a shorter plan must end the test here.
    ASSERT_GE(plan.entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.entries[i].generator, list[i].generator);

    const PlannedEntry& caixa = plan.entries[0];
    EXPECT_EQ(caixa.generatorInSql, "GEN_CAIXA_ID") << "the list's names enter SQL as they are written";
    ASSERT_EQ(caixa.columns.size(), 2u) << "its own column, then the one a trigger also feeds from it";
    EXPECT_EQ(caixa.columns[0].tie, (TiedColumn{"CAIXA", "ID", TieSource::list}));
    // The list's own column comes before the trigger's, and each carries its own way of reading
    // the maximum: CAIXA.ID can be read through an index, while the text column and DAVS.ID need a
    // scan.
    EXPECT_EQ(caixa.columns[0].sql.read, MaximumRead::index);
    EXPECT_EQ(caixa.columns[1].tie, (TiedColumn{"ENTREGAS", "ID", TieSource::trigger}));
    EXPECT_EQ(caixa.columns[1].sql.table, "\"ENTREGAS\"");
    // CAIXA.ID reaches INT64_MAX but ENTREGAS.ID stops at INT32_MAX. One generator feeds both, so
    // the smaller limit is the one it will hit first.
    EXPECT_EQ(caixa.largest(), INT32_MAX) << "the narrowest of its columns' types";

    const PlannedEntry& codigo = plan.entries[1];
    EXPECT_TRUE(codigo.columns[0].holdsText);
    // A text column has no integer limit, so there is no value here rather than a zero or a
    // maximum.
    EXPECT_FALSE(codigo.largest().has_value());
    EXPECT_EQ(codigo.columns[0].sql.read, MaximumRead::scan);

    EXPECT_EQ(plan.entries[2].columns[0].sql.read, MaximumRead::scan) << "a table the database lacks is still read";
    EXPECT_EQ(plan.entries[2].treatment, Treatment::actionHolds) << "and fails on its own, without --all";
    EXPECT_EQ(plan.entries[3].columns[0].sql.read, MaximumRead::scan) << "no index leads DAVS.ID";
    EXPECT_EQ(plan.entries[3].largest(), INT32_MAX);
}

TEST(Planner, TheGeneratorsOnlyTheDatabaseTiesFollowByName)
{
    const Plan plan = planRun(list, snapshot(), RunKind::commandLine(Action::set, TiedGenerators::reported));
    // Four from the list and three that only the database ties. GEN_CAIXA_ID is tied by a trigger
    // too, but it is already planned and does not appear twice.
    ASSERT_EQ(plan.entries.size(), 7u);
    // The order is by character: a line break sorts before '_', and "GEN" before "RDB". The
    // trigger behind this entry has no source text, so the tie rests on the generator and column
    // names recorded with it.
    EXPECT_EQ(plan.entries[4].generator, "GEN\nQUEBRADO") << "a line break in a name is no reason to leave it out";
    EXPECT_EQ(plan.entries[4].generatorInSql, "\"GEN\nQUEBRADO\"");
    EXPECT_EQ(plan.entries[5].generator, "GEN_ENTREGAS");
    // Names that come from the database are quoted in SQL, unlike the list's, which are written
    // plain.
    EXPECT_EQ(plan.entries[5].generatorInSql, "\"GEN_ENTREGAS\"");
    EXPECT_EQ(plan.entries[5].source, TieSource::trigger);
    EXPECT_FALSE(plan.entries[5].identity);
    // This generator is not among the user generators of the snapshot; it is planned because the
    // NOTAS column names it as its identity's.
    EXPECT_EQ(plan.entries[6].generator, "RDB$3");
    EXPECT_TRUE(plan.entries[6].identity);
    EXPECT_EQ(plan.entries[6].largest(), 32767);
    // A generator without a column is reported apart from the entries, since there is no maximum
    // to compare it with.
    EXPECT_EQ(plan.untied, std::vector<std::string>{"GEN_SOLTO"});
    EXPECT_TRUE(plan.unquotable.empty());
    EXPECT_TRUE(plan.tiesRead);
}

TEST(Planner, WhatTheRunDoesToEachEntryFollowsItsKind)
{
    struct Case {
        const char* what;
        RunKind kind;
        Treatment listed;   // GEN_CAIXA_ID
        Treatment missing;  // GEN_SUMIDO_ID, which the database lacks
        Treatment tied;     // GEN_ENTREGAS
        Handling listedHandling;
        Handling tiedHandling;
    } const cases[] = {
        {"a report", RunKind::commandLine(Action::report, TiedGenerators::reported), Treatment::actionHolds,
         Treatment::actionHolds, Treatment::tiedOnly, Handling::tellSet, Handling::tellSet},
        {"a run that sets", RunKind::commandLine(Action::set, TiedGenerators::reported), Treatment::actionHolds,
         Treatment::actionHolds, Treatment::tiedOnly, Handling::set, Handling::leftAlone},
        {"a raise of every tied generator", RunKind::commandLine(Action::raise, TiedGenerators::changed),
         Treatment::actionHolds, Treatment::absent, Treatment::actionHolds, Handling::raise, Handling::raise},
        {"a report of every tied generator", RunKind::commandLine(Action::reportRaise, TiedGenerators::changed),
         Treatment::actionHolds, Treatment::absent, Treatment::actionHolds, Handling::tellRaise, Handling::tellRaise},
    };
    // The two settings act separately. With TiedGenerators::changed, a listed generator missing
    // from the database becomes absent instead of failing, and GEN_ENTREGAS is treated like a
    // listed one; the Action then picks between telling and doing, and between setting and
    // raising.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan plan = planRun(list, snapshot(), c.kind);
        EXPECT_EQ(entryFor(plan, "GEN_CAIXA_ID").treatment, c.listed);
        EXPECT_EQ(entryFor(plan, "GEN_SUMIDO_ID").treatment, c.missing);
        EXPECT_EQ(entryFor(plan, "GEN_ENTREGAS").treatment, c.tied);
        EXPECT_EQ(entryFor(plan, "GEN_CAIXA_ID").handling, c.listedHandling);
        EXPECT_EQ(entryFor(plan, "GEN_ENTREGAS").handling, c.tiedHandling);
    }
}

// On a database that lacks most of the list's tables, the list's own column is
// a guess that only raises; a trigger that ties the generator to that very
// column makes it certain again.
TEST(Planner, OnAnotherSchemaTheDatabasesTieWinsEvenOverTheListsOwnColumn)
{
    // Of the five listed tables only CAIXA and DAVS exist here, so three of five are missing,
    // which is enough for the plan to call the schema another one.
    CatalogueSnapshot other;
    other.userGenerators = {"GEN_CAIXA_ID", "GEN_DAVSID"};
    other.integerColumns = {{"CAIXA", "ID", INT64_MAX, true, true, ""}, {"DAVS", "ID", INT32_MAX, false, false, ""}};
    other.triggers = {{"CAIXA", 1, "AS BEGIN NEW.ID = GEN_ID(GEN_CAIXA_ID, 1); END", {"GEN_CAIXA_ID"}, {"ID"}}};
    other.usedGenerators = {"GEN_CAIXA_ID"};
    const ListEntry ownList[] = {{"GEN_CAIXA_ID", "CAIXA.ID", "CAIXA"},
                                 {"GEN_DAVSID", "DAVS.ID", "DAVS"},
                                 {"GEN_A", "A.ID", "A"},
                                 {"GEN_B", "B.ID", "B"},
                                 {"GEN_C", "C.ID", "C"}};
    const Plan plan = planRun(ownList, other, RunKind::commandLine(Action::set, TiedGenerators::reported));
    EXPECT_FALSE(plan.listsSchema);
    const PlannedEntry caixa = entryFor(plan, "GEN_CAIXA_ID");
    // The list and the trigger name the same column, so it is kept once, with the trigger as its
    // source; two entries would mean reading the same maximum twice.
    ASSERT_EQ(caixa.columns.size(), 1u);
    EXPECT_EQ(caixa.columns[0].tie, (TiedColumn{"CAIXA", "ID", TieSource::trigger}));
    EXPECT_TRUE(caixa.mayLower);
    EXPECT_EQ(caixa.handling, Handling::set);
    const PlannedEntry davs = entryFor(plan, "GEN_DAVSID");
    EXPECT_EQ(davs.source, TieSource::list);
    EXPECT_FALSE(davs.mayLower) << "the list on another schema is a guess";
    // The run asks for Action::set in both cases. GEN_CAIXA_ID may be lowered because the trigger
    // proves its tie, whereas GEN_DAVSID rests on the list alone and an unproven column must not
    // pull a generator down.
    EXPECT_EQ(davs.handling, Handling::raise) << "a run that sets only raises a guess";
}

TEST(Planner, TheWindowsRunIsTheListAloneByItsPlainNames)
{
    // This planner is given the list and nothing of the catalogue, which is why tiesRead stays
    // false and each entry has exactly the one column the list names.
    const Plan plan = planWindowRun(list);
    ASSERT_EQ(plan.entries.size(), 4u);
    EXPECT_FALSE(plan.tiesRead);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(list[i].generator);
        const PlannedEntry& entry = plan.entries[i];
        // The generator and table names must come through unquoted, exactly as the list spells
        // them.
        EXPECT_EQ(entry.generatorInSql, list[i].generator);
        ASSERT_EQ(entry.columns.size(), 1u);
        EXPECT_EQ(entry.qualifiedColumn(), list[i].qualifiedColumn);
        EXPECT_EQ(entry.columns[0].sql.table, list[i].table);
        EXPECT_EQ(entry.treatment, Treatment::actionHolds);
    }
    EXPECT_TRUE(RunKind::window().isWindow());
    EXPECT_TRUE(plan.windowRun) << "the window tries, and reports, every entry";
    EXPECT_FALSE(planRun(list, snapshot(), RunKind::commandLine(Action::set, TiedGenerators::reported)).windowRun)
        << "a command-line run ends where the connection is lost";
}
