/*
 * Checks the way from trigger and procedure source to generators set in a database, in three
 * stages. First, short PSQL texts go through readSource, and the columns, steps and doubts it
 * finds are compared. Then hand-built catalogue snapshots go to tiesIn, tieByName and
 * rulesNeedKeys. Last, schema scripts fill a scratch database, the command line runs on it, and
 * its report is held against what the next inserts store. Order matters there: keys and generator
 * values are in place before a run, and later inserts move them. The scripts are shared constants,
 * but each test creates its own installation.
 */
#include "support/CommandLineRun.h"
#include "ties/Ties.h"
#include "ties/TriggerSource.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using qv::test::runCli;
using qv::test::SampleInstallation;
using qv::ties::CatalogueSnapshot;
using qv::ties::TiedColumn;
using qv::ties::TieSource;

// Each draw's columns as "TABLE.COLUMN" ("~" after one that stores a value
// computed on it), its step, "+1", "+10", "-1", "increment" or "computed",
// and its doubts ("?leaves"): what a case expects of one draw.
std::string describedDraw(const qv::ties::Draw& draw)
{
    // The parts come in a fixed order, generator, columns, step and doubts, so that a whole draw
    // compares as one string. NEW.ID = GEN_ID(G, 1) + 1000 in a trigger of T reads "G: T.ID~ +1
    // ?computed-on".
    std::string text = draw.generator + ":";
    for (const qv::ties::DrawnInto& into : draw.columns)
        text += " " + into.table + "." + into.column + (into.computedOn ? "~" : "");
    switch (draw.step) {
    case qv::ties::Draw::Step::constant:
        // std::to_string writes a minus itself but no plus, so the plus is added by hand: 10 gives
        // "+10" and -1 gives "-1".
        text += (draw.constantStep >= 0 ? " +" : " ") + std::to_string(draw.constantStep);
        break;
    case qv::ties::Draw::Step::increment: text += " increment"; break;
    case qv::ties::Draw::Step::computed: text += " computed"; break;
    }
    // The doubts are written in the order the container yields them, and the expected texts below
    // have to follow it: not-stored, computed-on, leaves, changed.
    for (const qv::ties::ValueDoubt doubt : draw.doubts) {
        switch (doubt) {
        case qv::ties::ValueDoubt::notStored: text += " ?not-stored"; break;
        case qv::ties::ValueDoubt::computedOn: text += " ?computed-on"; break;
        case qv::ties::ValueDoubt::leaves: text += " ?leaves"; break;
        case qv::ties::ValueDoubt::changed: text += " ?changed"; break;
        }
    }
    return text;
}

std::vector<std::string> drawsOf(const std::string& source, const qv::ties::SourceContext& context)
{
    // Keeps the reader's order and one text per draw, so two draws of the same generator stay two
    // entries and a case checks their sequence as well.
    std::vector<std::string> found;
    for (const qv::ties::Draw& draw : qv::ties::readSource(source, context).draws) found.push_back(describedDraw(draw));
    return found;
}

// A before-insert trigger of table T.
const qv::ties::SourceContext triggerOfT{"T", true, {}};

// The sources in the table are read as the before-insert trigger of T, so NEW.X means the column
// T.X. Names outside quotes are folded to upper case, as new.codigo becomes T.CODIGO, while a
// delimited "Id" keeps its spelling and a doubled quote inside a name becomes a single one.
TEST(TriggerSource, FollowsEachDrawnValueToTheColumnsItIsStoredIn)
{
    // A case with an empty list expects no draw at all: its GEN_ID stands in a comment or a
    // string, breaks off before the closing bracket, or has a step of 0, which hands out no value.
    struct Case {
        const char* source;
        // Within one draw the columns are sorted, not listed as assigned: GEN_FOR is stored in T
        // first and copied into FORNECEDOR after, yet FORNECEDOR comes first. A column that
        // receives both the plain and a computed value appears twice, as "T.ID T.ID~" after NEW.ID
        // = NEW.ID - 1000.
        std::vector<std::string> draws;  // in the source's order
    } const cases[] = {
        {"AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_PEDIDOS, 1); END", {"GEN_PEDIDOS: T.ID +1"}},
        {"as begin\n  new.codigo = next value for seq_clientes;\nend", {"SEQ_CLIENTES: T.CODIGO increment"}},
        {"AS BEGIN NEW.\"Id\" = GEN_ID(\"gen \"\"x\"\"\", 1); END", {"gen \"x\": T.Id +1"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, 1); NEW.CRIADO = CURRENT_DATE; END", {"G: T.ID +1"}},
        {"AS BEGIN NEW.A = GEN_ID(G, 1); NEW.B = NEXT VALUE FOR G; END", {"G: T.A +1", "G: T.B increment"}},
        {"AS BEGIN IF (INSERTING) THEN NEW.ID = COALESCE(NEW.ID, GEN_ID(G, 1)); END", {"G: T.ID +1"}},
        {"AS BEGIN NEW.ID = coalesce(new.id, next value for g); END", {"G: T.ID increment"}},
        {"AS BEGIN NEW.ID = COALESCE(NEW.OUTRO, GEN_ID(G, 1)); END", {"G: T.ID~ +1 ?computed-on"}},
        // Through a local variable, into the trigger's own table or another.
        {"AS DECLARE X BIGINT; BEGIN X = GEN_ID(G, 1); NEW.ID = X; END", {"G: T.ID +1"}},
        {"AS DECLARE CODIGO_FORN INTEGER; BEGIN codigo_forn = GEN_ID(GEN_FORNECEDOR_ID, 1); INSERT INTO "
         "TBFORNECEDOR (CODFORN, NOME) VALUES (:codigo_forn, NEW.NOME); END",
         {"GEN_FORNECEDOR_ID: TBFORNECEDOR.CODFORN +1"}},
        {"as declare variable tid integer; begin tid = gen_id(ibe$log_tables_gen, 1); insert into ibe$log_tables "
         "(id, table_name, operation) values (:tid, 'T', 'I'); end",
         {"IBE$LOG_TABLES_GEN: IBE$LOG_TABLES.ID +1"}},
        {"AS BEGIN SELECT GEN_ID(G, 1) FROM RDB$DATABASE INTO :K; INSERT INTO NOTA (NUMDOC) VALUES (:K); END",
         {"G: NOTA.NUMDOC +1"}},
        {"AS BEGIN SELECT GEN_ID(G, 1) FROM RDB$DATABASE INTO NEW.ID; END", {"G: T.ID +1"}},
        {"AS BEGIN UPDATE OR INSERT INTO U (N, ID) VALUES (0, NEXT VALUE FOR G) MATCHING (ID); END",
         {"G: U.ID increment"}},
        {"AS BEGIN INSERT INTO U (ID) OVERRIDING SYSTEM VALUE VALUES (GEN_ID(G, 1)); END", {"G: U.ID +1"}},
        {"AS BEGIN MERGE INTO U USING RDB$DATABASE ON (U.ID = 0) WHEN NOT MATCHED THEN INSERT (ID) VALUES "
         "(GEN_ID(G, 1)); END",
         {"G: U.ID +1"}},
        {"AS BEGIN NEW.ID = NEXT VALUE FOR PUBLIC.G; END", {"G: T.ID increment"}},
        // A supplier created with the customer's own number; a receivable
        // numbered for one table and written into another by UPDATE.
        {"AS BEGIN new.CODFORNECEDOR = gen_id(GEN_FOR, 1); INSERT INTO FORNECEDOR (CODFORNECEDOR, NOME) VALUES "
         "(new.CODFORNECEDOR, new.NOME); END",
         {"GEN_FOR: FORNECEDOR.CODFORNECEDOR T.CODFORNECEDOR +1"}},
        {"AS DECLARE R INTEGER; BEGIN SELECT gen_id(COD_AREC, 1) FROM RDB$DATABASE INTO :R; INSERT INTO RECEBIMENTO "
         "(ID) VALUES (:R); UPDATE VENDA SET NUMEROBORDERO = :R WHERE ID = NEW.ID; END",
         {"COD_AREC: RECEBIMENTO.ID VENDA.NUMEROBORDERO +1"}},
        // A draw after inner blocks and loops.
        {"AS DECLARE V INTEGER; DECLARE I INTEGER = 0; BEGIN IF (NEW.X = 1) THEN BEGIN NEW.Y = 2; END "
         "WHILE (I < 3) DO BEGIN I = I + 1; END V = GEN_ID(G, 1); INSERT INTO U (ID) VALUES (:V); END",
         {"G: U.ID +1"}},
        // Values returned, passed on, changed, computed on or stored nowhere.
        {"AS BEGIN INSERT INTO U (ID) VALUES (GEN_ID(G, 10)) RETURNING ID INTO :R; END", {"G: U.ID +10 ?leaves"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, 1) + 1000; END", {"G: T.ID~ +1 ?computed-on"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, 1) + GEN_ID(H, 0); END", {"G: T.ID~ +1 ?computed-on"}},
        {"AS DECLARE U INTEGER; BEGIN U = GEN_ID(G, :N); INSERT INTO L (ID, Q) VALUES (:U - :N + 1 + :I, 1); END",
         {"G: L.ID~ computed ?computed-on"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1); EXECUTE PROCEDURE P(:K); END", {"G: +1 ?not-stored ?leaves"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1); INSERT INTO U (ID) VALUES (MUDA(:K)); END",
         {"G: U.ID~ +1 ?computed-on ?leaves"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1); K = 7; INSERT INTO U (ID) VALUES (:K); END",
         {"G: U.ID +1 ?changed"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, 1); NEW.ID = NEW.ID - 1000; END", {"G: T.ID T.ID~ +1 ?computed-on ?changed"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1); SELECT :K - 1000 FROM RDB$DATABASE INTO :K; "
         "INSERT INTO U (ID) VALUES (:K); END",
         {"G: U.ID U.ID~ +1 ?computed-on ?changed"}},
        {"AS BEGIN INSERT INTO U VALUES (GEN_ID(G, 1)); END", {"G: +1 ?not-stored ?leaves"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1) * 2; NEW.ID = K; END", {"G: T.ID~ +1 ?computed-on"}},
        {"AS DECLARE K INTEGER; BEGIN K = GEN_ID(G, 1); EXECUTE STATEMENT ('INSERT INTO U (ID) VALUES (?)') (:K); END",
         {"G: +1 ?not-stored ?leaves"}},
        // The step drawn with; a step of 0 only reads.
        {"AS BEGIN NEW.ID = GEN_ID(GEN_NEG, -1); END", {"GEN_NEG: T.ID -1"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, NEW.PASSO); END", {"G: T.ID computed"}},
        {"AS BEGIN NEW.ID = GEN_ID(G, 0); END", {}},
        // Comments, strings of every form and delimited names are never code.
        {"AS BEGIN /* NEW.ID = GEN_ID(G, 1); */ NEW.N = 'NEW.ID = GEN_ID(G, 1)'; -- NEW.ID = GEN_ID(G, 1)\nEND", {}},
        {"AS BEGIN NEW.N = q'{NEW.ID = GEN_ID(GEN_QF, 1);}'; END", {}},
        {"AS BEGIN NEW.N = q'{it's}'; NEW.ID = GEN_ID(GEN_QREAL, 1); END", {"GEN_QREAL: T.ID +1"}},
        {"AS BEGIN NEW.N = Q'!a'b!'; NEW.N = q'(x)'; NEW.N = q'<')>'; NEW.ID = GEN_ID(G, 1); END", {"G: T.ID +1"}},
        {"AS BEGIN NEW.N = 'it''s q''{'; NEW.ID = GEN_ID(G, 1); END", {"G: T.ID +1"}},
        {"AS BEGIN NEW.ID = GEN_ID(G", {}},
        // A variable may be named "NEW.ID": it is no column of the row.
        {"AS DECLARE \"NEW.ID\" BIGINT; BEGIN \"NEW.ID\" = GEN_ID(G, 1); END", {"G: +1 ?not-stored"}},
        {"AS DECLARE \"NEW.\" BIGINT; BEGIN \"NEW.\" = GEN_ID(G, 1); NEW.ID = \"NEW.\"; END", {"G: T.ID +1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The doubts tell apart what happens to a value after its draw. K = 7 marks it as changed,
        // though U.ID stays listed. A procedure argument or an INSERT without a column list makes
        // it leave, since no column can be named. COALESCE(NEW.ID, ...) stored in NEW.ID keeps the
        // value plain, but COALESCE(NEW.OUTRO, ...) counts as computed, because another column's
        // value may end up there.
        EXPECT_EQ(drawsOf(c.source, triggerOfT), c.draws);
    }
    // A routine has no NEW row; what an output parameter holds is returned.
    EXPECT_EQ(drawsOf("BEGIN NEW.ID = GEN_ID(G, 1); END", {}), std::vector<std::string>{"G: +1 ?not-stored ?leaves"});
    // The last member of the context names the output parameters. N is one of them, so its value
    // is both stored in A.N and handed to the caller: the doubt stands next to a known column and
    // does not replace it.
    EXPECT_EQ(drawsOf("BEGIN N = GEN_ID(G, 1); INSERT INTO A (N) VALUES (:N); SUSPEND; END", {{}, false, {"N"}}),
              std::vector<std::string>{"G: A.N +1 ?leaves"});
    // RETURN hands the value straight to the caller, so there is no column to list and both doubts
    // are expected.
    EXPECT_EQ(drawsOf("BEGIN RETURN GEN_ID(G, 1); END", {}), std::vector<std::string>{"G: +1 ?not-stored ?leaves"});
    // An after-insert trigger's NEW row is written already.
    EXPECT_EQ(drawsOf("AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"T", false, {}}),
              std::vector<std::string>{"G: +1 ?not-stored"});
}

TEST(TriggerSource, SaysWhereATableKeyIsCopiedAndWhatBuildsSql)
{
    using qv::ties::DrawnInto;
    // A key read from the row is followed much like a drawn value: keyValues holds the key column,
    // the columns it is copied into and its doubts. The false says that this is no before-insert
    // trigger; NEW.ID is only read here, so its copy into VENDA_LOG counts all the same.
    const auto log = qv::ties::readSource(
        "AS BEGIN INSERT INTO VENDA_LOG (ID, OP) VALUES (NEW.ID, 'I'); IF (NEW.ID > 0) THEN NEW.TOTAL = 0; END",
        {"VENDA", false, {}});
    // Asserted and not merely expected, because the lines below index the first element.
    ASSERT_FALSE(log.keyValues.empty());
    EXPECT_EQ(log.keyValues[0].column, "ID");
    EXPECT_EQ(log.keyValues[0].copies, (std::vector<DrawnInto>{{"VENDA_LOG", "ID", false}}));
    EXPECT_TRUE(log.keyValues[0].doubts.empty()) << "a condition only reads it";
    // A key held in a variable whose name is shorter than "NEW." is followed like any other.
    const auto held = qv::ties::readSource(
        "AS DECLARE ID BIGINT; BEGIN ID = NEW.ID; INSERT INTO VENDA_LOG (ID) VALUES (:ID); END", {"VENDA", true, {}});
    ASSERT_EQ(held.keyValues.size(), 1u);
    EXPECT_EQ(held.keyValues[0].copies, (std::vector<DrawnInto>{{"VENDA_LOG", "ID", false}}));
    // OLD.ID counts as the table's key just as NEW.ID does. What the procedure does with its
    // argument is not visible from this source, so the one doubt expected is that the value
    // leaves.
    const auto passed = qv::ties::readSource("AS BEGIN EXECUTE PROCEDURE AUDITA (OLD.ID); END", {"VENDA", false, {}});
    ASSERT_EQ(passed.keyValues.size(), 1u);
    EXPECT_EQ(passed.keyValues[0].doubts, std::set<qv::ties::ValueDoubt>{qv::ties::ValueDoubt::leaves});

    // A single literal after EXECUTE STATEMENT can be read as it stands: its text goes into
    // sqlTexts for a later look at the generators it names, and buildsSql stays false.
    const auto literal =
        qv::ties::readSource("BEGIN EXECUTE STATEMENT 'SELECT GEN_ID(G_X, 1) FROM RDB$DATABASE'; END", {});
    EXPECT_FALSE(literal.buildsSql);
    EXPECT_EQ(literal.sqlTexts, std::vector<std::string>{"SELECT GEN_ID(G_X, 1) FROM RDB$DATABASE"});
    // A variable, a literal joined to a variable, and the same inside brackets with an INTO after
    // it: the text is known only at run time in all three, so buildsSql has to be true.
    for (const char* built : {"BEGIN EXECUTE STATEMENT :SQL; END", "BEGIN EXECUTE STATEMENT 'SELECT ' || :G; END",
                              "BEGIN EXECUTE STATEMENT ('X' || :G) INTO :V; END"})
        EXPECT_TRUE(qv::ties::readSource(built, {}).buildsSql) << built;
    // The set named is wider than the draws: G is in it although its step of 0 yields no draw, so
    // a generator that the source merely reads is still known to occur there.
    EXPECT_EQ(qv::ties::readSource("AS BEGIN NEW.ID = GEN_ID(G, 0); NEW.N = NEXT VALUE FOR H; END", triggerOfT).named,
              (std::set<std::string>{"G", "H"}));
}

TEST(TriggerType, BeforeInsertAloneOrAmongSeveralActions)
{
    // As the server stores them: BEFORE INSERT 1, AFTER INSERT 2, BEFORE UPDATE 3,
    // BEFORE INSERT OR UPDATE 17, BEFORE UPDATE OR INSERT 11, BEFORE INSERT OR
    // DELETE 25, BEFORE DELETE OR INSERT 13, BEFORE UPDATE OR DELETE OR INSERT 59,
    // BEFORE UPDATE OR DELETE 27, AFTER INSERT OR UPDATE 18, ON CONNECT 8192.
    const std::map<int, bool> types{{1, true},  {2, false}, {3, false},  {17, true},  {11, true},   {25, true},
                                    {13, true}, {59, true}, {27, false}, {18, false}, {8192, false}};
    // Add 1 to a type and read it in binary: the lowest bit is 0 for BEFORE, and each pair of bits
    // above it is one action, 01 for INSERT, 10 for UPDATE and 11 for DELETE. So 11 becomes 12, or
    // 1100: before, update, then insert. INSERT may therefore sit in a pair other than the first,
    // and testing for type 1 alone would miss 11, 13, 17, 25 and 59.
    for (const auto& [type, fires] : types) EXPECT_EQ(qv::ties::firesBeforeInsert(type), fires) << type;
}

namespace {

// Builds the small database that the tie cases share: T with two integer columns, U, V with the
// identity generator RDB$7, and the temporary table GT, whose rows prove no maximum. NOME is not
// among T's integer columns, so a draw stored there finds nothing to be judged by. The triggers
// are taken by value because they are given their names here.
CatalogueSnapshot factsWith(std::vector<qv::ties::TriggerFacts> triggers,
                            std::vector<qv::ties::RoutineFacts> routines = {})
{
    CatalogueSnapshot facts;
    // G and H alone belong to the user, which is why a trigger that draws RDB$9 ends up with no
    // tie.
    facts.userGenerators = {"G", "H"};
    facts.integerColumns = {
        {"T", "ID", 2147483647, true, true, ""},
        {"T", "LOTE", 2147483647, false, false, ""},
        {"U", "ID", 2147483647, true, false, ""},
        {"V", "ID", 9223372036854775807, true, true, "RDB$7"},
        {.table = "GT", .column = "ID", .largest = 2147483647, .identityGenerator = "", .provesMaximum = false}};
    // Each trigger named by its place, a user of the generators it depends on.
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        // The place gives the name, so the expected doubts can speak of TR0 and TR1. The 2 stored
        // beside the name below is the object type those doubts carry for a trigger; the cases use
        // 5 for a procedure, 15 for a function and 19 for a package body.
        triggers[i].name = "TR" + std::to_string(i);
        for (const std::string& generator : triggers[i].generators)
            facts.users[generator].insert({2, triggers[i].name});
    }
    facts.triggers = std::move(triggers);
    facts.routines = std::move(routines);
    return facts;
}

using Doubt = qv::ties::TieDoubt;

}  // namespace

namespace qv::ties {
// A tie as a failed comparison shows it.
void PrintTo(const GeneratorTie& tie, std::ostream* out)
{
    // GoogleTest finds this function by argument-dependent lookup, so it has to stay in the
    // namespace of GeneratorTie. Declared elsewhere it would not be picked up, and a failed
    // comparison would show the tie as raw bytes.
    for (const TiedColumn& column : tie.columns) *out << column.table << "." << column.column << " ";
    *out << "step " << (tie.step ? std::to_string(*tie.step) : "-") << (tie.downward ? " down" : "");
    // The kind is printed as its number in the enumeration, followed by the object's type and
    // name, so a doubt about the first trigger ends in "@2:TR0".
    for (const TieDoubt& doubt : tie.doubts)
        *out << " doubt " << static_cast<int>(doubt.kind) << "@" << doubt.objectType << ":" << doubt.object;
}
}  // namespace qv::ties

namespace {
using DoubtKind = qv::ties::TieDoubt::Kind;

qv::ties::GeneratorTie tie(std::vector<TiedColumn> columns, std::optional<std::int64_t> step = 1,
                           std::set<Doubt> doubts = {}, bool downward = false)
{
    // The struct holds the doubts before the step, whereas the parameters take the step second.
    // The braces have to follow the struct's order, not that of the parameters.
    return {std::move(columns), std::move(doubts), step, downward};
}

}  // namespace

TEST(Ties, EachGeneratorIsTiedToTheColumnsItsDrawnValuesAreStoredIn)
{
    using Ties = std::map<std::string, qv::ties::GeneratorTie>;
    using qv::ties::RoutineKind;
    // V.ID is part of every snapshot that factsWith builds, so this tie belongs to the expected
    // map of each case, even where G has none. No draw in a source gives it a step, hence
    // std::nullopt.
    const auto identity = std::make_pair(std::string("RDB$7"), tie({{"V", "ID", TieSource::identity}}, std::nullopt));
    const TiedColumn triggerT{"T", "ID", TieSource::trigger};
    const TiedColumn triggerU{"U", "ID", TieSource::trigger};
    const TiedColumn procedureU{"U", "ID", TieSource::procedure};
    // The expected map is compared whole, so a generator that is not in it must have no tie at
    // all. This is how the case drawn both upward and downward says that G is dropped, and how the
    // step-0 case says that H, merely read, gets no entry.
    struct Case {
        const char* what;
        // A trigger is given as its table, its type number, its source, and the generators and
        // columns it depends on. With std::nullopt as source only the dependencies are left: ID
        // and NOME offer one integer column, so T.ID is chosen, while ID and LOTE offer two and
        // none is. Either way the doubt unreadUse remains.
        std::vector<qv::ties::TriggerFacts> triggers;
        // The last member of a routine lists its output parameters. In the case where P assigns
        // its draw to the output K, the number goes to the caller: G keeps the column T.ID from
        // its trigger but takes on the doubts leaves and notStored from P.
        std::vector<qv::ties::RoutineFacts> routines;
        // One tie collects from all the sources. In the logging case TR0 stores G's value in T.ID
        // and TR1 copies NEW.ID into U.ID, so both columns have to be listed; going by T.ID alone
        // would overlook a larger key kept in U.
        Ties ties;
    } const cases[] = {
        {"source names the column",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({triggerT})}, identity}},
        {"after insert, NEW is no key's",
         {{"T", 2, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({}, 1, {{DoubtKind::notStored, 2, "TR0"}})}, identity}},
        {"a column of text",
         {{"T", 1, "AS BEGIN NEW.NOME = GEN_ID(G, 1); END", {"G"}, {"NOME"}}},
         {},
         {{"G", tie({}, 1, {{DoubtKind::provesNothing, 0, "T"}})}, identity}},
        {"a global temporary table",
         {{"GT", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({{"GT", "ID", TieSource::trigger}}, 1, {{DoubtKind::provesNothing, 0, "GT"}})}, identity}},
        {"not one of the database's own generators",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(RDB$9, 1); END", {"RDB$9"}, {"ID"}}},
         {},
         {identity}},
        {"no source: one integer dependency, the single-column key",
         {{"T", 1, std::nullopt, {"G"}, {"ID", "NOME"}}},
         {},
         {{"G", tie({triggerT}, std::nullopt, {{DoubtKind::unreadUse, 2, "TR0"}})}, identity}},
        {"no source: two integer dependencies",
         {{"T", 1, std::nullopt, {"G"}, {"ID", "LOTE"}}},
         {},
         {{"G", tie({}, std::nullopt, {{DoubtKind::unreadUse, 2, "TR0"}})}, identity}},
        {"one generator, two tables",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}},
          {"U", 17, "AS BEGIN NEW.ID = NEXT VALUE FOR G; END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({triggerT, triggerU})}, identity}},
        {"an after-insert trigger of one table inserts into another",
         {{"T", 2, "AS DECLARE K INTEGER; BEGIN K = GEN_ID(H, 1); INSERT INTO U (ID) VALUES (:K); END", {"H"}, {}}},
         {},
         {{"H", tie({triggerU})}, identity}},
        {"a key copied on by its table's logging trigger joins the maximum",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}},
          {"T", 2, "AS BEGIN INSERT INTO U (ID) VALUES (NEW.ID); END", {}, {"ID"}}},
         {},
         {{"G", tie({triggerT, triggerU})}, identity}},
        {"another trigger changes the key",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}},
          {"T", 1, "AS BEGIN NEW.ID = NEW.ID + 1; END", {}, {"ID"}}},
         {},
         {{"G", tie({triggerT}, 1, {{DoubtKind::changed, 2, "TR1"}})}, identity}},
        {"a procedure draws a number for one table, writes it into another by UPDATE and inserts an audit row",
         {},
         {{RoutineKind::procedure,
           "P",
           "DECLARE N INTEGER; BEGIN N = GEN_ID(G, 1); UPDATE T SET LOTE = :N WHERE ID = 1; "
           "INSERT INTO U (ID) VALUES (GEN_ID(H, 1)); END",
           {}}},
         {{"G", tie({{"T", "LOTE", TieSource::procedure}})}, {"H", tie({procedureU})}, identity}},
        {"a draw followed and one returned: a guess that raises",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {{RoutineKind::procedure, "P", "BEGIN K = GEN_ID(G, 1); SUSPEND; END", {"K"}}},
         {{"G", tie({triggerT}, 1, {{DoubtKind::leaves, 5, "P"}, {DoubtKind::notStored, 5, "P"}})}, identity}},
        {"SQL built at run time may draw any generator",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {{RoutineKind::function, "F", "BEGIN EXECUTE STATEMENT :S INTO :R; RETURN R; END", {}}},
         {{"G", tie({triggerT}, 1, {{DoubtKind::buildsSql, 15, "F"}})},
          {"H", tie({}, std::nullopt, {{DoubtKind::buildsSql, 15, "F"}})},
          identity}},
        {"a package body's literal statement names it",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {{RoutineKind::packageBody,
           "PK",
           "BEGIN PROCEDURE X AS BEGIN EXECUTE STATEMENT 'SELECT gen_id(g, 1) FROM "
           "RDB$DATABASE'; END END",
           {}}},
         {{"G", tie({triggerT}, 1, {{DoubtKind::namedInSql, 19, "PK"}})}, identity}},
        {"a step of 10",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 10); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({triggerT}, 10)}, identity}},
        {"only a step computed as the trigger runs: nothing to judge it by",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, NEW.LOTE); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({}, std::nullopt, {{DoubtKind::computedStep, 2, "TR0"}})}, identity}},
        {"only read, with a step of 0: it hands out nothing",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1) + GEN_ID(H, 0); END", {"G", "H"}, {"ID"}}},
         {},
         {{"G", tie({triggerT}, 1, {{DoubtKind::computedOn, 2, "TR0"}, {DoubtKind::changed, 2, "TR0"}})}, identity}},
        {"drawn downward: its bound is the column's smallest value",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, -1); END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({triggerT}, -1, {}, true)}, identity}},
        {"drawn both upward and downward: no tie",
         {{"T", 1, "AS BEGIN NEW.ID = GEN_ID(G, -1); END", {"G"}, {"ID"}},
          {"U", 1, "AS BEGIN NEW.ID = GEN_ID(G, 1); END", {"G"}, {"ID"}}},
         {},
         {identity}},
        {"a draw inside a q'{…}' string: a use whose reading names it not",
         {{"T", 1, "AS BEGIN NEW.LOTE = 0; NEW.N = q'{NEW.ID = GEN_ID(G, 1);}'; END", {"G"}, {"ID"}}},
         {},
         {{"G", tie({}, std::nullopt, {{DoubtKind::unreadUse, 2, "TR0"}})}, identity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SQL built at run time reaches beyond its own routine. F names no generator, yet G and H
        // both take the doubt buildsSql, and H gets an entry without a column or a step just to
        // carry it. A literal statement is narrower: the package body PK adds its doubt to G
        // alone, the generator its text names.
        EXPECT_EQ(qv::ties::tiesIn(factsWith(c.triggers, c.routines)), c.ties);
    }
}

TEST(Ties, AGeneratorNothingUsesIsGuessedByItsNameAloneWhereOneTableAnswers)
{
    // A name is tied by taking off what surrounds the table's name: GEN_VENDA leaves VENDA, and
    // SEQ_ITEM_ID leaves ITEM. The key column's own name plays no part, as ITEM.CODIGO shows.
    // GEN_DUAS_ID can be read as DUAS or as DUAS_ID, and since both tables exist here it stays
    // untied.
    CatalogueSnapshot snapshot;
    snapshot.userGenerators = {"GEN_VENDA", "SEQ_ITEM_ID", "GEN_USADO", "GEN_DUAS_ID", "GEN_NADA"};
    snapshot.integerColumns = {
        {"VENDA", "IDVENDA", INT32_MAX, true, true, "", true}, {"ITEM", "CODIGO", INT64_MAX, true, true, "", true},
        {"USADO", "ID", INT32_MAX, true, true, "", true},      {"DUAS", "ID", INT32_MAX, true, true, "", true},
        {"DUAS_ID", "ID", INT32_MAX, true, true, "", true},    {"NADA", "ID", INT32_MAX, true, true, "", false}};
    // By its name alone GEN_USADO would lead to USADO.ID; being in this set is what rules that
    // out.
    snapshot.usedGenerators = {"GEN_USADO"};
    using qv::ties::tieByName;
    EXPECT_EQ(tieByName("GEN_VENDA", snapshot), (TiedColumn{"VENDA", "IDVENDA", TieSource::name}));
    EXPECT_EQ(tieByName("SEQ_ITEM_ID", snapshot), (TiedColumn{"ITEM", "CODIGO", TieSource::name}));
    EXPECT_EQ(tieByName("GEN_USADO", snapshot), std::nullopt) << "something in the database uses it";
    EXPECT_EQ(tieByName("GEN_DUAS_ID", snapshot), std::nullopt) << "two tables answer";
    EXPECT_EQ(tieByName("GEN_NADA", snapshot), std::nullopt) << "its table's key is no primary key";
    // A tie by name counts as a guess, and the command-line cases further down expect mayLower to
    // be false for one. A draw read from a procedure's source does not count as a guess.
    EXPECT_TRUE(qv::ties::isGuess(TieSource::name));
    EXPECT_FALSE(qv::ties::isGuess(TieSource::procedure));
}

// The tables' keys cost a query; it is asked only where a rule would use them.
TEST(Ties, TheKeysAreReadOnlyWhereARuleNeedsThem)
{
    // A list entry holds the generator, its column as TABLE.COLUMN and the table. This entry and
    // the trigger on ENTREGAS settle both generators of the snapshot. Each variant below is a copy
    // with a single thing changed, so a wrong answer points at that one thing.
    const qv::ties::ListEntry list[] = {{"GEN_CAIXA_ID", "CAIXA.ID", "CAIXA"}};
    CatalogueSnapshot business;
    business.userGenerators = {"GEN_CAIXA_ID", "GEN_ENTREGAS"};
    business.integerColumns = {{"CAIXA", "ID", INT64_MAX, true, false, ""}};
    business.triggers = {{"ENTREGAS", 1, "AS BEGIN NEW.ID = GEN_ID(GEN_ENTREGAS, 1); END", {"GEN_ENTREGAS"}, {"ID"}}};
    business.usedGenerators = {"GEN_ENTREGAS"};
    EXPECT_FALSE(qv::ties::rulesNeedKeys(list, business)) << "the list and the triggers tie every generator";

    CatalogueSnapshot withoutSource = business;
    // Without its source the trigger offers only its dependencies, and choosing a column among
    // those takes the table's key, as in the cases without a source above.
    withoutSource.triggers.front().source.reset();
    EXPECT_TRUE(qv::ties::rulesNeedKeys(list, withoutSource));
    CatalogueSnapshot withProcedure = business;
    withProcedure.routines = {{qv::ties::RoutineKind::procedure, "P", "BEGIN END", {}}};
    EXPECT_FALSE(qv::ties::rulesNeedKeys(list, withProcedure)) << "a procedure's draws are followed, by no key";
    CatalogueSnapshot withUnused = business;
    withUnused.userGenerators.insert("GEN_VENDA");
    EXPECT_TRUE(qv::ties::rulesNeedKeys(list, withUnused)) << "a name may tie it";
    CatalogueSnapshot listColumnMissing = business;
    listColumnMissing.integerColumns.clear();
    EXPECT_TRUE(qv::ties::rulesNeedKeys(list, listColumnMissing)) << "a name may tie the list's generator";
}

TEST(Ties, NamesAreWrittenAsFirebirdWritesThemSoThatTheyReadApart)
{
    using qv::ties::writtenName;
    // Unquoted, this pair and the next would both print as A.B.C. A name is put in quotes when it
    // is no plain identifier, here because of its dot, and a quote inside it is doubled.
    EXPECT_EQ(writtenName("A.B") + "." + writtenName("C"), "\"A.B\".C");
    EXPECT_EQ(writtenName("A") + "." + writtenName("B.C"), "A.\"B.C\"");
    EXPECT_EQ(writtenName("IBE$LOG_TABLES"), "IBE$LOG_TABLES");
    EXPECT_EQ(writtenName("Itens do pedido"), "\"Itens do pedido\"");
    EXPECT_EQ(writtenName("gen \"x\""), "\"gen \"\"x\"\"\"");
}

TEST(Ties, NamesEnterSqlOnlyAsIdentifiersThatSpellThem)
{
    // The last two fields are what a statement may contain on dialect 3 and on dialect 1, empty
    // where no identifier spells the name. Dialect 1 is left with plain identifiers: 1A fails
    // there for its leading digit and "Itens do pedido" for its spaces and lower case. The empty
    // name has no spelling on either.
    const struct {
        const char* name;
        std::optional<std::string> dialect3, dialect1;
    } cases[] = {
        {"G_ORDERS", "\"G_ORDERS\"", "G_ORDERS"},
        {"IBE$LOG_TABLES_GEN", "\"IBE$LOG_TABLES_GEN\"", "IBE$LOG_TABLES_GEN"},
        {"gen \"x\"", "\"gen \"\"x\"\"\"", std::nullopt},
        {"Itens do pedido", "\"Itens do pedido\"", std::nullopt},
        {"ORDER", "\"ORDER\"", "ORDER"},
        {"1A", "\"1A\"", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"a\nb", "\"a\nb\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the dialect, the one thing that differs between the two calls.
        EXPECT_EQ(qv::ties::nameInSql(c.name, qv::ties::ServerRules(3, 3)), c.dialect3);
        EXPECT_EQ(qv::ties::nameInSql(c.name, qv::ties::ServerRules(3, 1)), c.dialect1)
            << "a double quote begins a string on dialect 1";
    }
}

namespace {

// A schema that is not the business system's: triggers in the usual styles,
// a generator two tables share, an identity column with keys inserted past
// it, a generator tied to nothing, names that need quoting and an INTEGER
// key at 96 % of its range. Each trigger is one line: the script splits at
// the last ';' of a line.
const char* const otherSchema = R"(CREATE TABLE PEDIDOS (ID INTEGER NOT NULL PRIMARY KEY, CRIADO DATE);
CREATE GENERATOR GEN_PEDIDOS;
CREATE TRIGGER PEDIDOS_BI FOR PEDIDOS ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_PEDIDOS, 1); NEW.CRIADO = CURRENT_DATE; END;
CREATE TABLE DEVOLUCOES (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TRIGGER DEVOLUCOES_BI FOR DEVOLUCOES ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_PEDIDOS, 1); END;
CREATE TABLE CLIENTES (CODIGO BIGINT NOT NULL PRIMARY KEY, NOME VARCHAR(40));
CREATE SEQUENCE SEQ_CLIENTES;
CREATE TRIGGER CLIENTES_BIU FOR CLIENTES ACTIVE BEFORE INSERT OR UPDATE AS BEGIN IF (INSERTING AND NEW.CODIGO IS NULL) THEN NEW.CODIGO = NEXT VALUE FOR SEQ_CLIENTES; END;
CREATE TABLE "Itens do pedido" ("Id" INTEGER NOT NULL PRIMARY KEY, PEDIDO INTEGER);
CREATE GENERATOR "gen ""x""";
CREATE TRIGGER "Itens_BI" FOR "Itens do pedido" ACTIVE BEFORE INSERT AS BEGIN NEW."Id" = GEN_ID("gen ""x""", 1); END;
CREATE TABLE NOTAS (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, N INTEGER);
CREATE GENERATOR GEN_SOLTO;
CREATE TABLE LOTES (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR GEN_LOTES;
CREATE TRIGGER LOTES_BI FOR LOTES ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_LOTES, 1); END;
INSERT INTO PEDIDOS (ID) VALUES (5);
SET GENERATOR GEN_PEDIDOS TO 39;
INSERT INTO DEVOLUCOES (ID) VALUES (NULL);
SET GENERATOR GEN_PEDIDOS TO 3;
INSERT INTO CLIENTES (CODIGO, NOME) VALUES (20, 'Ana');
SET GENERATOR "gen ""x""" TO 6;
INSERT INTO "Itens do pedido" (PEDIDO) VALUES (5);
SET GENERATOR "gen ""x""" TO 0;
INSERT INTO NOTAS (N) VALUES (1);
INSERT INTO NOTAS (ID, N) VALUES (31, 2);
INSERT INTO LOTES (ID) VALUES (2061584302);
SET GENERATOR GEN_LOTES TO 2061584302;
)";

// Returns a reference into the document, so the document has to outlive its use; the tests that
// keep an entry copy it. The document is const, which means that indexing adds nothing and
// "entries" must already be there.
const nlohmann::json& entryOf(const nlohmann::json& document, const std::string& generator)
{
    for (const auto& entry : document["entries"])
        if (entry["generator"] == generator) return entry;
    // Ends the test with the generator's name in the message, where a null value returned in its
    // place would fail later and say less.
    throw std::runtime_error("no entry for " + generator);
}

// The codes keep the report's order and any repeats, so a comparison with a one-element vector
// also fails when an entry has a further finding.
std::vector<std::string> codesOf(const nlohmann::json& entry)
{
    std::vector<std::string> codes;
    for (const auto& finding : entry["findings"]) codes.push_back(finding["code"]);
    return codes;
}

}  // namespace

TEST(TiedGenerators, ADatabaseOfAnotherSchemaIsReportedFromItsOwnCatalogue)
{
    // The two empty arguments stand where the loopback test passes its server and password. With
    // false in the third place the database holds none of the 74 generators of the list, as the
    // absent count below confirms.
    SampleInstallation installation({}, {}, false);
    installation.database.executeScript(otherSchema);

    const qv::test::ProcessResult check = runCli(installation, "--check");
    // Without --all each list generator the database lacks fails, and the lags the database's own ties show are said.
    EXPECT_EQ(check.status, 3) << check.out;
    EXPECT_NE(check.out.find("atenção: a maior parte das tabelas da lista não existe neste banco: ele não é o do "
                             "sistema de gestão."),
              std::string::npos)
        << check.out;
    // With --all the 74 generators of the list are counted as absent and none of them as failed.
    // The status is still 3, because generators such as GEN_PEDIDOS lag behind their tables.
    const qv::test::ProcessResult all = runCli(installation, "--check --all --json");
    ASSERT_EQ(all.status, 3) << all.out << all.err;
    const nlohmann::json document = nlohmann::json::parse(all.out);
    EXPECT_EQ(document["summary"]["absent"], 74);
    EXPECT_EQ(document["summary"]["failed"], 0);
    EXPECT_EQ(document["unmatched"], nlohmann::json::array({"GEN_SOLTO"}));

    const nlohmann::json shared = entryOf(document, "GEN_PEDIDOS");
    EXPECT_EQ(shared["source"], "trigger");
    // The script sets the generator to 39, lets the NULL inserted into DEVOLUCOES draw 40, and
    // puts it back to 3. Its next draws, 4 and then 5, would meet the 5 stored in PEDIDOS, so it
    // has to be reported as lagging.
    EXPECT_EQ(shared["before"], 3);
    EXPECT_EQ(shared["maximum"], 40) << "the largest of both tables";
    EXPECT_EQ(shared["state"], "atrasado");
    // The size is asserted before the elements are indexed. DEVOLUCOES stands first, and the
    // terminal output below names it in the entry's main line and gives PEDIDOS a line of its own.
    ASSERT_EQ(shared["columns"].size(), 2u);
    EXPECT_EQ(shared["columns"][0]["table"], "DEVOLUCOES");
    EXPECT_EQ(shared["columns"][0]["maximum"], 40);
    EXPECT_EQ(shared["columns"][1]["table"], "PEDIDOS");
    EXPECT_EQ(shared["columns"][1]["maximum"], 5);

    EXPECT_EQ(entryOf(document, "SEQ_CLIENTES")["maximum"], 20);
    const nlohmann::json quoted = entryOf(document, "gen \"x\"");
    EXPECT_EQ(quoted["table"], "Itens do pedido");
    EXPECT_EQ(quoted["column"], "Id");
    // Set to 6, the generator handed out 7 for the only row and was then put back to 0, so the
    // largest key is 7 while the generator lags.
    EXPECT_EQ(quoted["maximum"], 7);
    // The 74 entries of the list come first, then the five that this database ties, by name:
    // GEN_LOTES, GEN_PEDIDOS, the identity's generator, SEQ_CLIENTES and gen "x". That puts the
    // identity at index 76, counted from 0. It is found by its place because the server makes up
    // its name. The size is asserted so that the index exists.
    ASSERT_EQ(document["entries"].size(), 79u);
    const nlohmann::json identity = entryOf(document, document["entries"][76]["generator"]);
    EXPECT_EQ(identity["source"], "identity");
    EXPECT_EQ(identity["table"], "NOTAS");
    // The first row took its key from the identity, while the second brought its own 31, which
    // does not move the generator behind the column.
    EXPECT_EQ(identity["maximum"], 31);
    const nlohmann::json nearEnd = entryOf(document, "GEN_LOTES");
    EXPECT_EQ(nearEnd["state"], "em dia");
    // 2061584302 out of 2147483647, the largest INTEGER, is 0.96. The script leaves the generator
    // equal to its largest key, so it is in line; nearing the end of the range is a finding beside
    // the state and does not change it.
    EXPECT_NEAR(nearEnd["rangeUsed"].get<double>(), 0.96, 0.0001);
    EXPECT_EQ(codesOf(nearEnd), std::vector<std::string>{"range-critical"});

    const qv::test::ProcessResult terminal = runCli(installation, "--check --all");
    EXPECT_EQ(terminal.status, 3);
    EXPECT_NE(terminal.out.find("GEN_PEDIDOS [DEVOLUCOES.ID (trigger)]: atual 3, maior valor 40: atrasado\n"
                                "GEN_PEDIDOS: também numera PEDIDOS.ID (trigger), maior valor 5\n"),
              std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("GEN_LOTES: crítico: o generator chegou a 96.0% da faixa"), std::string::npos);
    EXPECT_NE(terminal.out.find("GEN_SOLTO: sem coluna conhecida\n"), std::string::npos);
    // Three names and "mais 71" account for the 74. The line breaks at both ends of the expected
    // text make sure that it stands as one complete line.
    EXPECT_NE(terminal.out.find("\n74 generators da lista ausentes no banco: CTE_QTDS_CARGA_GEN, CTE_ID_GEN, "
                                "CTE_NUM_GEN e mais 71\n"),
              std::string::npos)
        << "one line, not 74";
}

TEST(TiedGenerators, ThroughTheLoopbackServerTheSameTiesAreFoundAndSet)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword(), false);
    installation.database.executeScript(otherSchema);
    // There is no --check this time, so the run writes to the database. The values it leaves are
    // the largest keys stored: 7 for the quoted generator, 40 over both tables of GEN_PEDIDOS, and
    // 31 for the identity.
    const qv::test::ProcessResult run = runCli(installation, "--all --json");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(entryOf(document, "gen \"x\"")["after"], 7);
    EXPECT_EQ(entryOf(document, "GEN_PEDIDOS")["after"], 40);
    EXPECT_EQ(document["entries"][76]["source"], "identity");
    EXPECT_EQ(document["entries"][76]["after"], 31);
    installation.database.executeScript("INSERT INTO NOTAS (N) VALUES (3);\n");
    // The insert leaves ID to the identity, whose next value after 31 is 32. This shows that the
    // new value reached the database and not just the report.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM NOTAS"), "32");
}

// Names written to break outputs: a tab, a line break, an escape sequence and
// a right-to-left override, a '|' followed by fake performance data. Every
// such generator is read and counted like any other; every output shows the
// names escaped, one line per line, and parses as its reader expects.
TEST(TiedGenerators, HostileNamesAreCountedAndShownEscapedInEveryOutput)
{
    SampleInstallation installation({}, {}, false);
    // The keys first, then the triggers that would number them.
    installation.database.executeScript(
        "CREATE TABLE \"Caixa\tantigo\" (ID INTEGER NOT NULL PRIMARY KEY);\n"
        "CREATE GENERATOR \"GEN\tCAIXA\";\n"
        "INSERT INTO \"Caixa\tantigo\" (ID) VALUES (5);\n"
        "CREATE TABLE \"Notas\x1b[2J\xe2\x80\xae\" (ID INTEGER NOT NULL PRIMARY KEY);\n"
        "CREATE GENERATOR \"x | 'lagging'=0;;0;0;74\";\n"
        "INSERT INTO \"Notas\x1b[2J\xe2\x80\xae\" (ID) VALUES (9);\n"
        "CREATE TRIGGER CA_BI FOR \"Caixa\tantigo\" ACTIVE BEFORE INSERT AS BEGIN NEW.ID = "
        "GEN_ID(\"GEN\tCAIXA\", 1); END;\n"
        "CREATE TRIGGER NOTAS_BI FOR \"Notas\x1b[2J\xe2\x80\xae\" ACTIVE BEFORE INSERT AS BEGIN NEW.ID = "
        "GEN_ID(\"x | 'lagging'=0;;0;0;74\", 1); END;\n"
        "CREATE GENERATOR \"x\n"
        "DROP TABLE T\";\n");
    installation.database.release();
    // Nothing raw that acts on a terminal: no control character but the line
    // ends, no right-to-left override.
    const auto noRawControl = [](const std::string& output) {
        // The cast matters. Where char is signed, a byte of UTF-8 text above 0x7f is negative and
        // would pass for a control character, so an accented word would fail the check. A tab
        // counts as raw too; the line break alone is let through.
        for (const char c : output)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return false;
        // The three bytes are U+202E in UTF-8. Each lies above 0x20, so the loop cannot catch them
        // and they need a search of their own.
        return output.find("\xe2\x80\xae") == std::string::npos;
    };

    const qv::test::ProcessResult json = runCli(installation, "--check --all --json");
    EXPECT_EQ(json.status, 3);
    // The parser undoes JSON's escapes, so the entries are looked up by their raw names, the tab
    // and the '|' included. A name that was badly escaped would fail to parse or not be found.
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(entryOf(document, "GEN\tCAIXA")["state"], "atrasado");
    EXPECT_EQ(entryOf(document, "x | 'lagging'=0;;0;0;74")["state"], "atrasado");
    EXPECT_EQ(document["summary"]["lagging"], 2);
    // A control character does not make a name unquotable: between double quotes it is still an
    // identifier for this database, so the list stays empty.
    EXPECT_EQ(document["unquotable"], nlohmann::json::array());
    // This generator has neither a trigger nor a table that answers to its name, so it is untied.
    // It has to come back as one name with a line break in it, not as two.
    EXPECT_EQ(document["unmatched"], nlohmann::json::array({"x\nDROP TABLE T"}));

    const qv::test::ProcessResult terminal = runCli(installation, "--check --all");
    EXPECT_TRUE(noRawControl(terminal.out)) << terminal.out;
    // The doubled backslash in this literal stands for a backslash followed by a t: the output
    // shows the escape, not the tab itself. The quotes around the table's name come from its not
    // being a plain identifier.
    EXPECT_NE(terminal.out.find("GEN\\tCAIXA [\"Caixa\\tantigo\".ID (trigger)]: atual 0, maior valor 5: atrasado\n"),
              std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("[\"Notas\\x1b[2J\\u202e\".ID (trigger)]"), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("x\\nDROP TABLE T: sem coluna conhecida\n"), std::string::npos) << terminal.out;

    const qv::test::TempDir collector;
    const fs::path prom = collector / "q.prom";
    // One run gives both outputs: the plugin's text on standard output and the metrics in q.prom.
    const qv::test::ProcessResult plugin =
        runCli(installation, "--check --all --nagios --prometheus " + qv::test::shellQuoted(prom.string()));
    EXPECT_EQ(plugin.status, 2) << "critical: two generators lag, " << plugin.out;
    EXPECT_TRUE(noRawControl(plugin.out)) << plugin.out;
    // A monitoring server takes what follows the '|' as performance data, so a name that brings
    // its own '|' could pass off figures of its own. There has to be exactly one, and the count
    // after it has to be the true 2, not the 0 written in the generator's name.
    const std::string firstLine = plugin.out.substr(0, plugin.out.find('\n'));
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), '|'), 1) << "only the perfdata's own: " << firstLine;
    EXPECT_NE(firstLine.find("| 'lagging'=2;;0;0;"), std::string::npos) << firstLine;
    // Goes through the lines after the first. The variable line stands at a line break, the text
    // up to the next break is searched, and the size condition stops the loop at a final break.
    // Where no further break follows, substr takes the rest of the output.
    for (std::size_t line = plugin.out.find('\n'); line != std::string::npos && line + 1 < plugin.out.size();
         line = plugin.out.find('\n', line + 1))
        EXPECT_EQ(plugin.out.substr(line + 1, plugin.out.find('\n', line + 1) - line - 1).find('|'), std::string::npos)
            << "the long output carries no '|': " << plugin.out;
    const std::string metrics = qv::test::fileBytes(prom);
    EXPECT_TRUE(noRawControl(metrics)) << metrics;
    // promtool reads the file by Prometheus's own rules. It has to be installed where the test
    // runs, since a command that is not found gives a nonzero status as well.
    const qv::test::ProcessResult promtool =
        qv::test::runProcess("promtool check metrics < " + qv::test::shellQuoted(prom.string()));
    EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err;

    const qv::test::ProcessResult script = runCli(installation, "--sql --all");
    EXPECT_TRUE(noRawControl(script.out)) << script.out;
    // Names also land in the script's SQL comments. A raw line break there would end the comment
    // and let DROP TABLE T start a line of its own, to be run as a statement.
    EXPECT_EQ(script.out.find("\nDROP"), std::string::npos) << script.out;
    EXPECT_NE(script.out.find("-- GEN\\tCAIXA: o nome tem caractere de controle"), std::string::npos)
        << "its statement would carry the tab: " << script.out;
}

TEST(TiedGenerators, ARunWithAllLetsTheNextInsertIntoEachTableSucceed)
{
    SampleInstallation installation({}, {}, false);
    installation.database.executeScript(otherSchema);
    // This run writes, so the inserts below test its effect and not its report. They give no key
    // of their own: the triggers and the identity have to find a free one.
    const qv::test::ProcessResult run = runCli(installation, "--all");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    qv::test::ScratchDatabase& database = installation.database;
    // The order of the inserts counts for the shared generator. The run left it at 40, so PEDIDOS
    // takes 41 and DEVOLUCOES, coming last, takes 42; swapping the two inserts would swap these
    // two results.
    database.executeScript("INSERT INTO PEDIDOS (CRIADO) VALUES (CURRENT_DATE);\n"
                           "INSERT INTO CLIENTES (NOME) VALUES ('Bia');\n"
                           "INSERT INTO \"Itens do pedido\" (PEDIDO) VALUES (6);\n"
                           "INSERT INTO NOTAS (N) VALUES (3);\n"
                           "INSERT INTO DEVOLUCOES (ID) VALUES (NULL);\n");
    EXPECT_EQ(database.queryText("SELECT MAX(ID) AS V FROM PEDIDOS"), "41");
    // From here to NOTAS the expected key is the largest stored one plus 1: 20 gives 21, 7 gives 8
    // and 31 gives 32.
    EXPECT_EQ(database.queryText("SELECT MAX(CODIGO) AS V FROM CLIENTES"), "21");
    EXPECT_EQ(database.queryText("SELECT MAX(\"Id\") AS V FROM \"Itens do pedido\""), "8");
    EXPECT_EQ(database.queryText("SELECT MAX(ID) AS V FROM NOTAS"), "32");
    EXPECT_EQ(database.queryText("SELECT MAX(ID) AS V FROM DEVOLUCOES"), "42") << "the shared generator, after both";
    // GEN_LOTES already equalled its largest key before the run, so it stayed put and its next
    // value is one more than 2061584302.
    EXPECT_EQ(database.nextValue("GEN_LOTES"), "2061584303");
    EXPECT_EQ(database.nextValue("GEN_SOLTO"), "1") << "tied to nothing: never changed";
}

TEST(TiedGenerators, TheRaiseOnlyRunRaisesTheIdentityAndTheQuotedGeneratorsToo)
{
    SampleInstallation installation({}, {}, false);
    installation.database.executeScript(otherSchema);
    // With --raise-only a generator may go up but not down. The identity's generator and the one
    // that needs quotes both stand below their keys here, so the inserts that follow find the same
    // 32 and 8 as after a run that sets.
    const qv::test::ProcessResult run = runCli(installation, "--all --raise-only");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    installation.database.executeScript("INSERT INTO NOTAS (N) VALUES (3);\n"
                                        "INSERT INTO \"Itens do pedido\" (PEDIDO) VALUES (6);\n");
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM NOTAS"), "32");
    EXPECT_EQ(installation.database.queryText("SELECT MAX(\"Id\") AS V FROM \"Itens do pedido\""), "8");
}

TEST(TiedGenerators, TheBusinessSampleShowsATriggerFedGeneratorAfterItsListButChangesItOnlyWithAll)
{
    // Without arguments the installation comes with the business tables, so the list's generators
    // are present and a plain report holds its 74 entries and nothing else.
    SampleInstallation installation;
    const qv::test::ProcessResult plainCheck = runCli(installation, "--check --json");
    const nlohmann::json plain = nlohmann::json::parse(plainCheck.out);
    EXPECT_EQ(plain["entries"].size(), 74u) << "nothing beyond the list";
    EXPECT_EQ(plain["unmatched"], nlohmann::json::array());

    // A newer release's table, and a trigger that draws the list's GEN_CAIXA_ID for another table.
    installation.database.executeScript(
        "CREATE TABLE ENTREGAS (ID INTEGER NOT NULL PRIMARY KEY);\n"
        "CREATE GENERATOR GEN_ENTREGAS_ID;\n"
        "CREATE TRIGGER ENTREGAS_BI FOR ENTREGAS ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = "
        "GEN_ID(GEN_ENTREGAS_ID, 1); END;\n"
        "INSERT INTO ENTREGAS (ID) VALUES (1500);\n"
        "CREATE TABLE CAIXA_ESPELHO (ID BIGINT NOT NULL PRIMARY KEY);\n"
        "CREATE TRIGGER CAIXA_ESPELHO_BI FOR CAIXA_ESPELHO ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN "
        "NEW.ID = GEN_ID(GEN_CAIXA_ID, 1); END;\n"
        "INSERT INTO CAIXA_ESPELHO (ID) VALUES (7000000000);\n");
    // Without --all a generator known only from a trigger is still shown when it lags, as entry
    // 75, placed after the 74 of the list. The exit status shows the lag even though a plain run
    // would not remove it.
    const qv::test::ProcessResult check = runCli(installation, "--check --json");
    EXPECT_EQ(check.status, 3);
    const nlohmann::json document = nlohmann::json::parse(check.out);
    ASSERT_EQ(document["entries"].size(), 75u);
    const auto& added = document["entries"][74];
    EXPECT_EQ(added["generator"], "GEN_ENTREGAS_ID");
    EXPECT_EQ(added["source"], "trigger");
    EXPECT_EQ(added["state"], "atrasado");
    // A list generator keeps its source, catalogue, when a trigger ties it to a second table. What
    // changes is the maximum, which now comes from CAIXA_ESPELHO, and the finding that it is
    // shared. 7000000000 lies beyond the INTEGER range, so the value has to be carried in 64 bits.
    const nlohmann::json caixa = entryOf(document, "GEN_CAIXA_ID");
    EXPECT_EQ(caixa["source"], "catalogue");
    EXPECT_EQ(caixa["maximum"], 7000000000);
    EXPECT_EQ(codesOf(caixa), std::vector<std::string>{"shared-generator"});

    // Ends with 0 although GEN_ENTREGAS_ID still lags: without --all it is left alone, and the
    // output says so in place of counting it as a failure.
    const qv::test::ProcessResult run = runCli(installation, "");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("GEN_ENTREGAS_ID [ENTREGAS.ID (trigger)]: atual 0, maior valor 1500: atrasado, não "
                           "alterado: só com --all\n"),
              std::string::npos)
        << run.out;
    // The generator is still at 0 after the plain run, so the value to come is 1. Once --all has
    // set it to the stored 1500, the value to come is 1501.
    EXPECT_EQ(installation.database.nextValue("GEN_ENTREGAS_ID"), "1");
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "7000000001") << "set above both tables";
    EXPECT_EQ(runCli(installation, "--all").status, 0);
    EXPECT_EQ(installation.database.nextValue("GEN_ENTREGAS_ID"), "1501");
}

namespace {

// The ways a schema that is not the business system's feeds its keys: a
// trigger keeping a given key through COALESCE, a procedure drawing keys in
// bulk, a generator only the client program draws from, named after its
// table, a list generator feeding another column of its table, a list
// generator whose list column exists but means something else (in line at
// 260 over a column holding 3), and a generator nothing ties.
const char* const waysSchema = R"(CREATE TABLE ORDERS (ID BIGINT NOT NULL PRIMARY KEY, N INTEGER);
CREATE GENERATOR G_ORDERS;
CREATE TRIGGER ORDERS_BI FOR ORDERS ACTIVE BEFORE INSERT AS BEGIN IF (INSERTING) THEN NEW.ID = COALESCE(NEW.ID, GEN_ID(G_ORDERS, 1)); END;
CREATE TABLE LOTE_ITENS (ID BIGINT NOT NULL PRIMARY KEY, Q INTEGER);
CREATE GENERATOR G_LOTES;
CREATE PROCEDURE NOVOS_ITENS (N INTEGER) AS DECLARE U BIGINT; DECLARE I INTEGER = 0; BEGIN U = GEN_ID(G_LOTES, :N); WHILE (I < N) DO BEGIN INSERT INTO LOTE_ITENS (ID, Q) VALUES (:U - :N + 1 + :I, 1); I = I + 1; END END;
CREATE TABLE VENDA (IDVENDA INTEGER NOT NULL PRIMARY KEY, TOTAL INTEGER);
CREATE GENERATOR GEN_VENDA;
CREATE TABLE PAGAMENTO (IDPAGAMENTO BIGINT NOT NULL PRIMARY KEY);
CREATE GENERATOR GEN_PAGAMENTO_ID;
CREATE TRIGGER PAGAMENTO_BI FOR PAGAMENTO ACTIVE BEFORE INSERT AS BEGIN IF (NEW.IDPAGAMENTO IS NULL) THEN NEW.IDPAGAMENTO = GEN_ID(GEN_PAGAMENTO_ID, 1); END;
CREATE TABLE BANCOS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE GENERATOR GEN_BANCOS_ID;
CREATE GENERATOR GEN_AVULSO;
INSERT INTO ORDERS (ID, N) VALUES (1100, 1);
INSERT INTO LOTE_ITENS (ID, Q) VALUES (40, 1);
INSERT INTO VENDA (IDVENDA, TOTAL) VALUES (77, 5);
INSERT INTO PAGAMENTO (IDPAGAMENTO) VALUES (300);
INSERT INTO BANCOS (ID, NOME) VALUES (3, 'x');
SET GENERATOR G_ORDERS TO 2;
SET GENERATOR GEN_BANCOS_ID TO 260;
)";

}  // namespace

TEST(TiedGenerators, EachWayASchemaFeedsItsKeysIsFoundAndAGuessNeverLowers)
{
    SampleInstallation installation({}, {}, false);
    installation.database.executeScript(waysSchema);
    const qv::test::ProcessResult check = runCli(installation, "--check --all --json");
    ASSERT_EQ(check.status, 3) << check.out << check.err;
    const nlohmann::json document = nlohmann::json::parse(check.out);
    // The field mayLower separates ties that may bring a generator down from those that may only
    // raise it; here the tie by name and the list's own column may not. GEN_BANCOS_ID stands at
    // 260 over a largest key of 3, so it is reported as ahead and yet has to stay.
    struct Case {
        const char* generator;
        const char* source;
        const char* table;
        const char* column;
        bool mayLower;
        const char* state;
    } const cases[] = {
        {"G_ORDERS", "trigger", "ORDERS", "ID", true, "atrasado"},
        {"GEN_VENDA", "name", "VENDA", "IDVENDA", false, "atrasado"},
        {"GEN_PAGAMENTO_ID", "trigger", "PAGAMENTO", "IDPAGAMENTO", true, "atrasado"},
        {"GEN_BANCOS_ID", "catalogue", "BANCOS", "ID", false, "adiantado"},
    };
    // The other three lag: G_ORDERS stands at 2 under a key of 1100, while GEN_VENDA and
    // GEN_PAGAMENTO_ID were not set at all and have keys of 77 and 300 above them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        const nlohmann::json entry = entryOf(document, c.generator);
        EXPECT_EQ(entry["source"], c.source);
        EXPECT_EQ(entry["table"], c.table);
        EXPECT_EQ(entry["column"], c.column);
        EXPECT_EQ(entry["mayLower"], c.mayLower);
        EXPECT_EQ(entry["state"], c.state);
        EXPECT_EQ(entry["error"], nullptr);
    }
    // Drawn in bulk by a computed step alone, G_LOTES hands out nothing a
    // column can judge: tied to nothing, never moved.
    EXPECT_EQ(document["unmatched"], nlohmann::json::array({"GEN_AVULSO", "G_LOTES"}));
    EXPECT_EQ(document["summary"]["untied"], 2);
    EXPECT_EQ(document["summary"]["listsSchema"], false);

    // A preview of a raise says of each generator what the raise then does,
    // with --all and without (a generator only the database ties is left alone).
    for (const std::string all : {"", " --all"}) {
        SCOPED_TRACE(all);
        // Each turn needs a database of its own, because the raise writes to it; a second turn on
        // the same one would start from generators already raised.
        SampleInstallation fresh({}, {}, false);
        fresh.database.executeScript(waysSchema);
        // The preview runs first, on the same database as the raise. If it changed a value, the
        // raise would find less to do and its actions would no longer match what was foreseen.
        const nlohmann::json preview =
            nlohmann::json::parse(runCli(fresh, "--dry-run --raise-only --json" + all).out)["entries"];
        const nlohmann::json raised = nlohmann::json::parse(runCli(fresh, "--raise-only --json" + all).out)["entries"];
        // The two reports are compared entry by entry at the same index, so they must have the
        // same length.
        ASSERT_EQ(preview.size(), raised.size());
        for (std::size_t i = 0; i < preview.size(); ++i) {
            if (preview[i]["action"].is_null()) continue;
            std::string foreseen = preview[i]["action"];
            // The preview speaks in the conditional: "seria mantido" loses its first six
            // characters, the word and the space after it, and has to equal the "mantido" of the
            // real run. An action without that prefix is compared as it stands.
            if (foreseen.rfind("seria ", 0) == 0) foreseen.erase(0, 6);
            EXPECT_EQ(nlohmann::json(foreseen), raised[i]["action"]) << preview[i]["generator"];
        }
    }

    // Each run reports every generator at the value the database then holds,
    // a guess sharing a statement with entries that may lower included.
    for (const char* arguments : {"--json", "--all --json"}) {
        SCOPED_TRACE(arguments);
        const qv::test::ProcessResult run = runCli(installation, arguments);
        // Without --all the list's generators that this database lacks count as failures, hence 1.
        // With --all they are merely absent and the run ends with 0.
        EXPECT_EQ(run.status, std::string(arguments) == "--json" ? 1 : 0) << run.out << run.err;
        // Both turns expect 261, so the test counts on nextValue leaving the generator where it
        // stands, at 260. A tie that was allowed to lower would have brought it down to 3, the
        // largest key in BANCOS.
        EXPECT_EQ(installation.database.nextValue("GEN_BANCOS_ID"), "261") << "a guess is never lowered";
        const nlohmann::json reported = nlohmann::json::parse(run.out);
        for (const nlohmann::json& entry : reported["entries"]) {
            // An entry that failed or reports no value after the run gives nothing to hold against
            // the database.
            if (entry["error"] != nullptr || entry["after"].is_null()) continue;
            const std::string generator = entry["generator"];
            // GEN_ID with a step of 0 reads the generator without moving it, so this check does
            // not disturb the next turn. The name goes into the query without quotes, which works
            // because the generators of this schema have plain upper-case names.
            EXPECT_EQ(std::to_string(entry["after"].get<std::int64_t>()),
                      installation.database.queryText("SELECT GEN_ID(" + generator + ", 0) AS V FROM RDB$DATABASE"))
                << generator;
            // "mantido" says that the value was kept, so an entry whose value moved must not carry
            // it.
            if (entry["before"] != entry["after"]) {
                EXPECT_NE(entry["action"], "mantido") << generator;
            }
        }
    }
    // The next key each way hands out lies above every stored one.
    installation.database.executeScript("INSERT INTO ORDERS (N) VALUES (2);\nEXECUTE PROCEDURE NOVOS_ITENS (3);\n"
                                        "INSERT INTO VENDA (IDVENDA, TOTAL) VALUES (GEN_ID(GEN_VENDA, 1), 1);\n"
                                        "INSERT INTO PAGAMENTO (IDPAGAMENTO) VALUES (NULL);\n");
    // The run brought G_ORDERS from 2 to 1100. The insert gives no ID, so the COALESCE in the
    // trigger falls through to the draw and stores 1101.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM ORDERS"), "1101");
    // NOVOS_ITENS (3) draws once with a step of 3, which takes the generator from 0 to 3, and
    // computes the keys as 3 - 3 + 1 + I, that is 1, 2 and 3. The value to come is therefore 4.
    EXPECT_EQ(installation.database.nextValue("G_LOTES"), "4") << "left where it stood, drawn by 3 since";
    // VENDA has no trigger. The insert draws from GEN_VENDA itself, as a client program would, and
    // gets 78 after the stored 77.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(IDVENDA) AS V FROM VENDA"), "78");
    EXPECT_EQ(installation.database.queryText("SELECT MAX(IDPAGAMENTO) AS V FROM PAGAMENTO"), "301");

    // The tied generators now stand at or above their largest keys, so the check ends with 0.
    // Neither GEN_BANCOS_ID, which is ahead, nor the two untied generators count as a lag.
    const qv::test::ProcessResult after = runCli(installation, "--check --all");
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("GEN_VENDA [VENDA.IDVENDA (name)]: atual 78, maior valor 78: em dia, seria mantido\n"),
              std::string::npos)
        << after.out;
    EXPECT_NE(after.out.find("GEN_AVULSO: sem coluna conhecida\n"), std::string::npos);
    // The plugin and the textfile say how many generators were not checked.
    const qv::test::TempDir collector;
    const std::string prom = (collector / "quelvarn.prom").string();
    const qv::test::ProcessResult plugin =
        runCli(installation, "--check --all --nagios --prometheus " + qv::test::shellQuoted(prom));
    // Untied generators do not turn the plugin's status away from 0. That makes the count in the
    // first line the place where a reader learns that something was not checked.
    EXPECT_EQ(plugin.status, 0) << plugin.out;
    const std::string firstLine = plugin.out.substr(0, plugin.out.find('\n'));
    EXPECT_NE(firstLine.find("; 2 sem coluna conhecida, não verificados |"), std::string::npos) << firstLine;
    // 15 is the length of the expected ending, its leading space included, so the untied figure
    // has to close the line. A count with two digits would need 16.
    EXPECT_EQ(firstLine.substr(firstLine.size() - 15), " 'untied'=2;;;0") << firstLine;
    // The line break before the metric's name keeps the HELP and TYPE lines, which begin with '#',
    // from satisfying the search.
    EXPECT_NE(qv::test::fileBytes(prom).find("\nquelvarn_check_untied_generators{installation=\"" +
                                             installation.folder.path().filename().string() + "\"} 2\n"),
              std::string::npos)
        << "named after the installation's folder";
    EXPECT_NE(after.out.find("  Sem coluna conhecida: 2\n"), std::string::npos) << after.out;
}

namespace {

// Schemas written by others, each drawing its keys its own way: a customer's
// trigger that creates a supplier, a logging trigger of the kind an
// administration tool adds to every logged table, a procedure that draws a
// document number and writes an audit row, a trigger whose q'…' strings hide
// and fake a draw, keys numbered downward, a step of 10 (one generator in
// line, one behind), and per-year generators feeding one column of a
// two-column key.
const char* const drawsSchema = R"(CREATE TABLE TBCLIENTE (CODCLI INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE GENERATOR GEN_CLIENTE;
CREATE TABLE TBFORNECEDOR (CODFORN INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE GENERATOR GEN_FORNECEDOR_ID;
CREATE TABLE PRODUTO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE GENERATOR GEN_PRODUTO;
CREATE TABLE IBE$LOG_TABLES (ID INTEGER NOT NULL PRIMARY KEY, TABLE_NAME VARCHAR(31), OPERATION CHAR(1));
CREATE GENERATOR IBE$LOG_TABLES_GEN;
CREATE TABLE NOTA (NUMDOC INTEGER NOT NULL PRIMARY KEY, SERIE INTEGER);
CREATE TABLE AUDITORIA (ID INTEGER NOT NULL PRIMARY KEY, NUMDOC INTEGER);
CREATE GENERATOR GEN_NUMDOC;
CREATE GENERATOR GEN_AUDITORIA;
CREATE PROCEDURE EMITIR_NOTA RETURNS (N INTEGER) AS BEGIN N = GEN_ID(GEN_NUMDOC, 1); INSERT INTO AUDITORIA (ID, NUMDOC) VALUES (GEN_ID(GEN_AUDITORIA, 1), :N); SUSPEND; END;
CREATE TABLE QF (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(100));
CREATE GENERATOR GEN_QF;
CREATE TABLE QREAL (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(20));
CREATE GENERATOR GEN_QREAL;
CREATE TABLE NEGS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR GEN_NEG;
CREATE TABLE NEGS_ATRAS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR GEN_NEG_ATRAS;
CREATE TABLE DEZ (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR G_DEZ;
CREATE TABLE DEZ_ATRAS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR G_DEZ_ATRAS;
CREATE TABLE NUMEROS (ANO INTEGER NOT NULL, NUM INTEGER NOT NULL, PRIMARY KEY (ANO, NUM));
CREATE GENERATOR GEN_NUM_2013;
CREATE GENERATOR GEN_NUM_2014;
)";

// The stored keys, given by hand, past what each generator holds (or, for
// the generators in line, up to it).
const char* const drawsRows = R"(INSERT INTO TBFORNECEDOR (CODFORN, NOME) VALUES (16, 'f');
SET GENERATOR GEN_FORNECEDOR_ID TO 3;
INSERT INTO IBE$LOG_TABLES (ID, TABLE_NAME, OPERATION) VALUES (7, 'PRODUTO', 'I');
INSERT INTO NOTA (NUMDOC, SERIE) VALUES (10, 1);
INSERT INTO AUDITORIA (ID, NUMDOC) VALUES (3, 10);
SET GENERATOR GEN_NUMDOC TO 10;
SET GENERATOR GEN_AUDITORIA TO 3;
INSERT INTO QF (ID, TEXTO) VALUES (5, 'x');
SET GENERATOR GEN_QF TO 1000;
INSERT INTO QREAL (ID, TEXTO) VALUES (4, 'x');
INSERT INTO NEGS (ID) VALUES (-1);
INSERT INTO NEGS (ID) VALUES (-2);
INSERT INTO NEGS (ID) VALUES (-5);
SET GENERATOR GEN_NEG TO -5;
INSERT INTO NEGS_ATRAS (ID) VALUES (-1);
INSERT INTO NEGS_ATRAS (ID) VALUES (-3);
SET GENERATOR GEN_NEG_ATRAS TO -1;
INSERT INTO DEZ (ID) VALUES (30);
SET GENERATOR G_DEZ TO 25;
INSERT INTO DEZ_ATRAS (ID) VALUES (30);
SET GENERATOR G_DEZ_ATRAS TO 10;
INSERT INTO NUMEROS (ANO, NUM) VALUES (2013, 7);
INSERT INTO NUMEROS (ANO, NUM) VALUES (2014, 3);
)";

// The triggers, once the stored keys are in: they number every insert.
const char* const drawsTriggers =
    R"(CREATE TRIGGER TBCLIENTE_BI FOR TBCLIENTE ACTIVE BEFORE INSERT AS BEGIN NEW.CODCLI = GEN_ID(GEN_CLIENTE, 1); END;
CREATE TRIGGER TBCLIENTE_AI FOR TBCLIENTE ACTIVE AFTER INSERT AS DECLARE CODIGO_FORN INTEGER; BEGIN codigo_forn = GEN_ID(GEN_FORNECEDOR_ID, 1); INSERT INTO TBFORNECEDOR (CODFORN, NOME) VALUES (:codigo_forn, NEW.NOME); END;
CREATE TRIGGER PRODUTO_BI FOR PRODUTO ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_PRODUTO, 1); END;
CREATE TRIGGER PRODUTO_AI FOR PRODUTO ACTIVE AFTER INSERT AS declare variable tid integer; begin tid = gen_id(ibe$log_tables_gen, 1); insert into ibe$log_tables (id, table_name, operation) values (:tid, 'PRODUTO', 'I'); end;
CREATE TRIGGER QF_BI FOR QF ACTIVE BEFORE INSERT AS BEGIN NEW.TEXTO = q'{NEW.ID = GEN_ID(GEN_QF, 1);}'; END;
CREATE TRIGGER QREAL_BI FOR QREAL ACTIVE BEFORE INSERT AS BEGIN NEW.TEXTO = q'{it's}'; NEW.ID = GEN_ID(GEN_QREAL, 1); END;
CREATE TRIGGER NEGS_BI FOR NEGS ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_NEG, -1); END;
CREATE TRIGGER NEGS_ATRAS_BI FOR NEGS_ATRAS ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_NEG_ATRAS, -1); END;
CREATE TRIGGER DEZ_BI FOR DEZ ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G_DEZ, 10); END;
CREATE TRIGGER DEZ_ATRAS_BI FOR DEZ_ATRAS ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G_DEZ_ATRAS, 10); END;
CREATE TRIGGER NUMEROS_BI FOR NUMEROS ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ANO = 2013) THEN NEW.NUM = GEN_ID(GEN_NUM_2013, 1); ELSE IF (NEW.ANO = 2014) THEN NEW.NUM = GEN_ID(GEN_NUM_2014, 1); END;
)";

}  // namespace

TEST(TiedGenerators, EachDrawnValueIsFollowedSoThatNoInsertCollidesAndNothingInLineMoves)
{
    // The three scripts have to run in this order. NEGS_BI, for one, replaces whatever ID an
    // insert gives, so with the triggers in place first the hand-given -5 would not be stored and
    // the generators would move while the rows go in.
    SampleInstallation installation({}, {}, false);
    installation.database.executeScript(drawsSchema);
    installation.database.executeScript(drawsRows);
    installation.database.executeScript(drawsTriggers);
    // What the run has to leave alone. GEN_NUMDOC equals its largest key, 10, and GEN_NEG its
    // smallest, -5. GEN_QF stands far above its key 5, but a tie by name does not lower. G_DEZ is
    // below its key 30, yet one draw adds 10 and passes it.
    const std::map<std::string, std::string> inLine = {
        {"GEN_NUMDOC", "10"}, {"GEN_QF", "1000"}, {"GEN_NEG", "-5"}, {"G_DEZ", "25"}};

    const qv::test::ProcessResult run = runCli(installation, "--all --json");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const auto& [generator, value] : inLine)
        EXPECT_EQ(installation.database.queryText("SELECT GEN_ID(" + generator + ", 0) AS V FROM RDB$DATABASE"), value)
            << generator << " stood in line and stays";
    const nlohmann::json document = nlohmann::json::parse(run.out);
    // This number is drawn in a trigger on TBCLIENTE and travels through a local variable. The
    // entry has to name the table where it ends up, not the one the trigger belongs to.
    EXPECT_EQ(entryOf(document, "GEN_FORNECEDOR_ID")["table"], "TBFORNECEDOR");
    // The trigger writes this name in lower case; it has to meet the upper-case name that the
    // catalogue holds, '$' included.
    EXPECT_EQ(entryOf(document, "IBE$LOG_TABLES_GEN")["table"], "IBE$LOG_TABLES");
    EXPECT_EQ(entryOf(document, "GEN_NUMDOC")["table"], "AUDITORIA") << "the column its value is stored in";
    // EMITIR_NOTA also returns the number, and whoever calls it stores it in NOTA. That step
    // stands in no trigger or procedure, so AUDITORIA.NUMDOC is the column the tie can rest on.
    // Both columns hold 10 as their largest value here.
    EXPECT_EQ(entryOf(document, "GEN_NUMDOC")["column"], "NUMDOC");
    EXPECT_EQ(entryOf(document, "GEN_QF")["source"], "name") << "its draw is only text: a guess by its name";
    EXPECT_EQ(entryOf(document, "GEN_QF")["mayLower"], false);
    // The trigger's string q'{it's}' contains an apostrophe. A reader that ended the string there
    // would take the real draw after it for text and miss this tie.
    EXPECT_EQ(entryOf(document, "GEN_QREAL")["source"], "trigger");
    EXPECT_EQ(entryOf(document, "G_DEZ")["state"], "em dia") << "its next value, 35, passes 30";
    // The step takes part in the verdict: a generator is in line when its value plus its step
    // passes the largest key. Thus 25 is in line over a key of 30 with a step of 10 and would lag
    // with a step of 1.
    EXPECT_EQ(entryOf(document, "G_DEZ")["step"], 10);
    EXPECT_EQ(entryOf(document, "G_DEZ_ATRAS")["state"], "atrasado") << "its next value, 20, does not";
    // Numbered downward: judged against the smallest key, moved only down past it.
    EXPECT_EQ(entryOf(document, "GEN_NEG")["downward"], true);
    EXPECT_EQ(entryOf(document, "GEN_NEG")["state"], "em dia") << "its next value, -6, lies below -5";
    EXPECT_EQ(entryOf(document, "GEN_NEG_ATRAS")["state"], "atrasado") << "its next value, -2, lies above -3";
    // For a generator drawn downward, catching up means going down. At -3 its next value is -4,
    // below the smallest stored key; left at -1 it would hand out -2 and then meet the stored -3.
    EXPECT_EQ(entryOf(document, "GEN_NEG_ATRAS")["action"], "reduzido para -3");

    // The next insert into every table these generators feed finds a free key.
    installation.database.executeScript(
        "INSERT INTO TBCLIENTE (NOME) VALUES ('c');\nINSERT INTO PRODUTO (NOME) VALUES ('p');\n"
        "INSERT INTO NOTA (NUMDOC, SERIE) SELECT N, 1 FROM EMITIR_NOTA;\n"
        "INSERT INTO QF (ID, TEXTO) VALUES (GEN_ID(GEN_QF, 1), 'q');\nINSERT INTO QREAL (TEXTO) VALUES ('r');\n"
        "INSERT INTO NEGS (ID) VALUES (0);\nINSERT INTO NEGS_ATRAS (ID) VALUES (0);\nINSERT INTO DEZ (ID) VALUES (0);\nINSERT INTO DEZ_ATRAS (ID) VALUES (0);\n"
        "INSERT INTO NUMEROS (ANO, NUM) VALUES (2013, 0);\nINSERT INTO NUMEROS (ANO, NUM) VALUES (2014, 0);\n");
    // No statement above inserts a supplier directly. The after-insert trigger of TBCLIENTE did,
    // with a generator that the run had moved from 3 to 16.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(CODFORN) AS V FROM TBFORNECEDOR"), "17");
    // Here too the row comes from a trigger: the insert into PRODUTO writes the log entry, and its
    // key follows the stored 7.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM IBE$LOG_TABLES"), "8");
    // EMITIR_NOTA drew 11 from the generator that was left at 10. The number is free in NOTA as
    // well, although the tie was judged by AUDITORIA.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(NUMDOC) AS V FROM NOTA"), "11");
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM QREAL"), "5");
    // The 0 in the insert is replaced by the trigger, which draws -6 from the generator left at
    // -5. The smallest key is read here, since that is where a downward sequence grows.
    EXPECT_EQ(installation.database.queryText("SELECT MIN(ID) AS V FROM NEGS"), "-6");
    EXPECT_EQ(installation.database.queryText("SELECT MIN(ID) AS V FROM NEGS_ATRAS"), "-4");
    // The run set this generator to the largest key, 30, and not to a value one step past it, so
    // the first draw with a step of 10 gives 40.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM DEZ_ATRAS"), "40");
    // Coarse but safe: each year's generator follows the largest number of any year.
    EXPECT_EQ(installation.database.queryText("SELECT MAX(NUM) AS V FROM NUMEROS WHERE ANO = 2014"), "8");
    installation.database.release();
    const qv::test::ProcessResult check = runCli(installation, "--check --all");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // DEZ took 35 from the 25 that the run had left alone, so value and largest key are now equal
    // and the next draw, 45, passes them. The step is shown in this line, while the line of
    // GEN_PEDIDOS, drawn by 1, leaves it out.
    EXPECT_NE(check.out.find("G_DEZ [DEZ.ID (trigger)]: atual 35, maior valor 35, passo 10: em dia\n"),
              std::string::npos)
        << check.out;
}
