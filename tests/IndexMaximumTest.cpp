// The command line finds a key column's maximum down an ascending index where
// it can: the same value MAX() gives, without reading every row.
#include "support/Database.h"
#include "db/StatementRunner.h"
#include "resync/Plan.h"
#include "resync/EntryStatements.h"
#include "resync/ReadingTogether.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

using qv::resync::MaximumRead;
using qv::ties::ListEntry;

namespace {

// Compares, on a real database made for each test, the maximum found by the generated statements
// with the one a plain MAX() query gives. Two attachments are at work: tables, rows and generator
// values are written through the scratch database, while the catalogue and the statements under
// test are read through the fixture's own reader. A test creates its tables first, plans its
// entries from a catalogue snapshot taken after that, and then runs the SQL made from the plan.
// Beyond the values, the tests check which path is chosen, how generators are changed and how many
// rows are read.
class IndexMaximum : public ::testing::Test {
protected:
    // The body runs after the members below are initialised, so the reader is already attached
    // when the sequence is created. Each test gets a new fixture and database, which is why two
    // tests can both create a table S1.
    IndexMaximum() { database.executeScript("CREATE SEQUENCE G_TEST;\n"); }

    // The entry as the command line plans it from the database's catalogue.
    qv::resync::PlannedEntry planned(const ListEntry& entry)
    {
        using namespace qv::resync;
        using namespace qv::ties;
        // The span views the caller's single entry, so the plan's first entry is the one asked
        // for. It is returned by value, because the plan is a temporary that ends with this
        // statement.
        return planRun(std::span(&entry, 1), snapshot(), RunKind::commandLine(Action::report, TiedGenerators::reported))
            .entries.front();
    }
    qv::ties::CatalogueSnapshot snapshot()
    {
        // Read anew on each call, since tests create tables and indexes between calls and a kept
        // snapshot would not know them.
        return readCatalogueSnapshot(reader,
                                     qv::ties::ServerRules(connection.serverMajorVersion(), connection.sqlDialect()));
    }
    // The path the catalogue allows the table's column C, as the command line decides it.
    MaximumRead pathFor(const ListEntry& entry) { return planned(entry).columns.front().sql.read; }
    std::string maximumBy(const ListEntry& entry, MaximumRead read)
    {
        qv::resync::PlannedEntry reading = planned(entry);
        // Replaces the path the plan chose, so that a test can run either one on the same table,
        // as the last test does with a scan on an indexed key.
        reading.columns.front().sql.read = read;
        // A missing maximum becomes an empty string, which can never equal the other side's "0"
        // for a table without keys. The statement must therefore produce the 0 itself.
        return reader.readRow(qv::resync::currentAndMaximum(reading).sql).textNamed("KEY_MAXIMUM").value_or("");
    }
    std::string maximumByMax(const ListEntry& entry)
    {
        // Gives "0" for an empty table or one with only nulls. With keys -900, -7 and -12 it gives
        // "-7", so a search that stops at 0 is caught.
        return database.queryText("SELECT COALESCE(MAX(" + entry.qualifiedColumn + "), 0) AS V FROM " + entry.table);
    }

    // The order of these members matters. The reader's initialiser uses the database and the
    // connection, so both come before it; destruction runs backwards, so the reader and the
    // connection are gone before the database is dropped and its folder removed.
    qv::test::TempDir folder;
    qv::test::ScratchDatabase database{folder / "DATAGES.FDB"};
    qv::db::Connection connection;
    qv::db::StatementRunner reader = [this] {
        connection.open(qv::test::embeddedSettings(database.file()));
        // With a transaction for each statement, a reading sees the rows and generators the other
        // attachment has committed since the last one.
        return qv::db::StatementRunner(connection, qv::db::Transactions::perStatement);
    }();
};

}  // namespace

TEST_F(IndexMaximum, TakesTheIndexWhereOneLeadsAnExactIntegerAndAlwaysAgreesWithMax)
{
    struct Case {
        const char* name;
        const char* columns;  // the table's columns and constraints
        // Empty where the column needs no index statement: a PRIMARY KEY or UNIQUE constraint
        // brings its own index.
        const char* index;    // a statement on table T, or ""
        const char* rows;     // values of C
        MaximumRead read;
    };
    // The index is expected only when it is active, ascending, built on plain columns and led by
    // C, and C is an exact number with scale 0. So PRIMARY KEY (C, OTHER) takes the index and
    // PRIMARY KEY (OTHER, C) is scanned; NUMERIC(18,0) takes it and NUMERIC(9,2) does not.
    const Case cases[] = {
        {"smallint key", "C SMALLINT NOT NULL PRIMARY KEY", "", "(-5),(7),(32767)", MaximumRead::index},
        {"integer key", "C INTEGER NOT NULL PRIMARY KEY", "", "(1),(2147483647),(-2147483648)", MaximumRead::index},
        {"bigint key", "C BIGINT NOT NULL PRIMARY KEY", "", "(3),(5000000000)", MaximumRead::index},
        {"numeric(18,0) key", "C NUMERIC(18,0) NOT NULL PRIMARY KEY", "", "(12),(999999999999)", MaximumRead::index},
        {"decimal(9,0) unique", "C DECIMAL(9,0) UNIQUE", "", "(4),(40),(NULL)", MaximumRead::index},
        {"numeric with a scale", "C NUMERIC(9,2) NOT NULL PRIMARY KEY", "", "(1),(8)", MaximumRead::scan},
        {"text key", "C VARCHAR(10) NOT NULL PRIMARY KEY", "", "('2'),('150')", MaximumRead::scan},
        {"plain index with duplicates", "C BIGINT", "CREATE INDEX T_C ON T (C)", "(9),(9),(3),(9)", MaximumRead::index},
        {"composite led by the column", "C BIGINT NOT NULL, OTHER INTEGER NOT NULL, PRIMARY KEY (C, OTHER)", "",
         "(5, 1),(5, 2),(11, 1)", MaximumRead::index},
        {"composite not led by it", "C BIGINT NOT NULL, OTHER INTEGER NOT NULL, PRIMARY KEY (OTHER, C)", "",
         "(5, 1),(11, 2)", MaximumRead::scan},
        {"descending only", "C BIGINT", "CREATE DESCENDING INDEX T_C ON T (C)", "(1),(6)", MaximumRead::scan},
        {"inactive", "C BIGINT", "CREATE INDEX T_C ON T (C);\nALTER INDEX T_C INACTIVE", "(1),(6)", MaximumRead::scan},
        {"expression index", "C BIGINT", "CREATE INDEX T_C ON T COMPUTED BY (C + 0)", "(2),(4)", MaximumRead::scan},
        {"no index", "C BIGINT", "", "(1),(6)", MaximumRead::scan},
        {"negative keys only", "C BIGINT NOT NULL PRIMARY KEY", "", "(-900),(-7),(-12)", MaximumRead::index},
        {"both ends of BIGINT", "C BIGINT NOT NULL PRIMARY KEY", "", "(-9223372036854775808),(9223372036854775807),(0)",
         MaximumRead::index},
        {"only BIGINT's least value", "C BIGINT NOT NULL PRIMARY KEY", "", "(-9223372036854775808)",
         MaximumRead::index},
        {"nulls mixed in", "C BIGINT", "CREATE INDEX T_C ON T (C)", "(NULL),(4),(NULL),(-2)", MaximumRead::index},
        {"all null", "C BIGINT", "CREATE INDEX T_C ON T (C)", "(NULL),(NULL)", MaximumRead::index},
        {"empty", "C BIGINT NOT NULL PRIMARY KEY", "", "", MaximumRead::index},
        {"one row", "C INTEGER NOT NULL PRIMARY KEY", "", "(41)", MaximumRead::index},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = "T" + std::to_string(++number);
        // Puts the case's own table name into its index statement. For the eighth case, "CREATE
        // INDEX T_C ON T (C)" becomes "CREATE INDEX T8_C ON T8 (C)". Both loops go through the
        // whole text because the inactive case names its index twice.
        auto inTable = [&](std::string text) {
            for (std::size_t at = text.find(" T "); at != std::string::npos; at = text.find(" T ", at + 1))
                text.replace(at + 1, 1, table);
            for (std::size_t at = text.find("T_C"); at != std::string::npos; at = text.find("T_C", at + 1))
                text.replace(at, 1, table);
            return text;
        };
        database.executeScript("CREATE TABLE " + table + " (" + c.columns + ");\n");
        if (*c.index) database.executeScript(inTable(std::string(c.index) + " ;\n"));
        std::istringstream rows(c.rows);
        // Cuts the list at each closing parenthesis and inserts the rows one by one. "(5, 1),(5,
        // 2)" yields "(5, 1" and ",(5, 2"; the text before the opening parenthesis is dropped and
        // the closing one put back. An empty list yields no piece, so the table stays empty.
        for (std::string row; std::getline(rows, row, ')');) {
            const std::size_t open = row.find('(');
            if (open != std::string::npos)
                database.executeScript("INSERT INTO " + table + " VALUES " + row.substr(open) + ");\n");
        }
        const ListEntry entry{"G_TEST", table + ".C", table};
        const MaximumRead read = pathFor(entry);
        EXPECT_EQ(read, c.read);
        // Uses the path actually chosen, not the expected one, so the value is still checked when
        // the choice is wrong.
        EXPECT_EQ(maximumBy(entry, read), maximumByMax(entry));
    }
}

TEST_F(IndexMaximum, AgreesWithMaxOverManyKeySets)
{
    database.executeScript("CREATE TABLE R (C BIGINT);\nCREATE INDEX R_C ON R (C);\n");
    const ListEntry entry{"G_TEST", "R.C", "R"};
    // The rounds below force the index path, which means something only if the catalogue allows it
    // here; otherwise the test stops.
    ASSERT_EQ(pathFor(entry), MaximumRead::index);
    const unsigned seed = std::random_device{}();
    // The seed differs on each run; the trace prints it so that a failing run can be repeated with
    // the same keys.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    const std::int64_t edges[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX};
    for (int round = 0; round < 150; ++round) {
        // The table and its index are kept between rounds, so the index may still hold entries of
        // deleted rows, which the search must not take for keys.
        database.executeScript("DELETE FROM R;\n");
        const int count = static_cast<int>(random() % 12);
        std::string values;
        for (int i = 0; i < count; ++i) {
            std::string value;
            // One key in five is null, one an edge value, one any 64-bit number, and two lie
            // between -1000 and 1000, where duplicates are likelier. With a count of 0 the round
            // tests the empty table.
            switch (random() % 5) {
            case 0: value = "NULL"; break;
            case 1: value = std::to_string(edges[random() % std::size(edges)]); break;
            case 2: value = std::to_string(static_cast<std::int64_t>(random())); break;
            default: value = std::to_string(static_cast<std::int64_t>(random() % 2001) - 1000); break;
            }
            database.executeScript("INSERT INTO R (C) VALUES (" + value + ");\n");
            values += value + " ";
        }
        ASSERT_EQ(maximumBy(entry, MaximumRead::index), maximumByMax(entry)) << "keys: " << values;
    }
}

// The search starts at the generator's value; whatever that is, alone or in
// one statement with other columns, the maximum is MAX()'s.
TEST_F(IndexMaximum, AgreesWithMaxFromAnyStartAloneAndTogether)
{
    using namespace qv::resync;
    using namespace qv::ties;
    constexpr int tables = 5;
    std::vector<ListEntry> entries;
    for (int t = 1; t <= tables; ++t) {
        const std::string table = "S" + std::to_string(t);
        database.executeScript("CREATE TABLE " + table + " (C BIGINT);\nCREATE INDEX " + table + "_C ON " + table +
                               " (C);\n");
        entries.push_back({"G_TEST", table + ".C", table});
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    const std::int64_t edges[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX};
    // Serves both the keys and the generator's value, so the start can fall below, among or above
    // the keys, or at either end of BIGINT.
    const auto someValue = [&]() -> std::int64_t {
        switch (random() % 4) {
        case 0: return edges[random() % std::size(edges)];
        case 1: return static_cast<std::int64_t>(random());
        default: return static_cast<std::int64_t>(random() % 2001) - 1000;
        }
    };
    const RunKind report = RunKind::commandLine(Action::report, TiedGenerators::reported);
    for (int round = 0; round < 40; ++round) {
        std::string keys;
        for (const ListEntry& entry : entries) {
            database.executeScript("DELETE FROM " + entry.table + ";\n");
            const int count = static_cast<int>(random() % 8);
            for (int i = 0; i < count; ++i) {
                const std::string value = random() % 6 == 0 ? "NULL" : std::to_string(someValue());
                database.executeScript("INSERT INTO " + entry.table + " (C) VALUES (" + value + ");\n");
                keys += entry.table + ":" + value + " ";
            }
        }
        const std::int64_t start = someValue();
        // All five entries name G_TEST, so this one value is the start for each of them and the
        // value each outcome must report as before.
        database.executeScript("SET GENERATOR G_TEST TO " + std::to_string(start) + ";\n");
        SCOPED_TRACE("generator at " + std::to_string(start) + ", keys: " + keys);
        const Plan plan = planRun(entries, snapshot(), report);
        std::vector<const PlannedEntry*> together;
        // These pointers reach into the plan's entries, so the plan must outlive them and its
        // vector must not change size.
        for (const PlannedEntry& entry : plan.entries) together.push_back(&entry);
        const SharedStatement statement = readingTogether(together);
        const auto outcomes = statement.decode(reader.readRows(statement.sql));
        // Outcomes are matched to entries by position below, so a differing count has to stop the
        // test first.
        ASSERT_EQ(outcomes.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(entries[i].table);
            // An outcome is empty when its entry's part of the statement failed; stopping here
            // keeps the next lines from reading an empty one.
            ASSERT_TRUE(outcomes[i]) << "its own part did not fail";
            EXPECT_EQ(outcomes[i]->before, start);
            EXPECT_EQ(std::to_string(outcomes[i]->maximum), maximumByMax(entries[i])) << "together";
            EXPECT_EQ(maximumBy(entries[i], MaximumRead::index), maximumByMax(entries[i])) << "alone";
        }
    }
}

// Entries that share a statement are each changed by their own rule: a set
// up or down to the maximum, a guess raised only; what the statement returns
// as the value after is what the generator holds.
TEST_F(IndexMaximum, EntriesSharingAStatementAreEachChangedByTheirOwnRule)
{
    using namespace qv::resync;
    using namespace qv::ties;
    database.executeScript(
        "CREATE SEQUENCE G_SET;\nCREATE SEQUENCE G_GUESS;\n"
        "CREATE TABLE S1 (C BIGINT NOT NULL PRIMARY KEY);\nCREATE TABLE S2 (C BIGINT NOT NULL PRIMARY KEY);\n"
        "INSERT INTO S1 (C) VALUES (40);\nINSERT INTO S2 (C) VALUES (70);\n");
    const std::vector<ListEntry> entries = {{"G_SET", "S1.C", "S1"}, {"G_GUESS", "S2.C", "S2"}};
    const RunKind set = RunKind::commandLine(Action::set, TiedGenerators::reported);
    struct Case {
        std::int64_t setAt, guessAt;  // before
        std::int64_t setAfter, guessAfter;
    } const cases[] = {
        {1, 2, 40, 70},     // both lag: both raised
        {900, 2, 40, 70},   // the set lowered, the guess raised
        {1, 900, 40, 900},  // the set raised, the guess never lowered
        {40, 70, 40, 70},   // both in line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setAt) + ", " + std::to_string(c.guessAt));
        database.executeScript("SET GENERATOR G_SET TO " + std::to_string(c.setAt) + ";\nSET GENERATOR G_GUESS TO " +
                               std::to_string(c.guessAt) + ";\n");
        Plan plan = planRun(entries, snapshot(), set);
        // Must happen before the shared statement is built, because its text follows each entry's
        // handling. Index 1 is G_GUESS, by the order of the entries above.
        plan.entries[1].handling = Handling::raise;  // as a guess is
        const std::vector<const PlannedEntry*> together = {&plan.entries[0], &plan.entries[1]};
        const SharedStatement statement = readingTogether(together);
        // Run as a statement that changes data and returns rows, since reading the outcomes and
        // moving the generators happen together.
        const auto outcomes = statement.decode(reader.executeReturningRows(statement.sql));
        ASSERT_EQ(outcomes.size(), 2u);
        ASSERT_TRUE(outcomes[0] && outcomes[1]);
        EXPECT_EQ(outcomes[0]->after, c.setAfter);
        EXPECT_EQ(outcomes[1]->after, c.guessAfter);
        // Asks the database itself over the other attachment, so an outcome that only claims a
        // change is caught. The next value is one above the current: in the third case G_SET gives
        // 41 and G_GUESS, left at 900, gives 901.
        EXPECT_EQ(database.nextValue("G_SET"), std::to_string(c.setAfter + 1));
        EXPECT_EQ(database.nextValue("G_GUESS"), std::to_string(c.guessAfter + 1));
    }
}

TEST_F(IndexMaximum, ReadsAFewIndexEntriesWhereMaxReadsEveryRow)
{
    database.executeScript("CREATE TABLE BIG (ID BIGINT NOT NULL PRIMARY KEY);\n");
    // Fills the table in one block on the server with the multiples of 7 up to 200000 * 7 =
    // 1400000, the maximum expected below. It runs on the database's own attachment, so its work
    // is not in the reader's counts.
    database.executeScript("EXECUTE BLOCK AS DECLARE I BIGINT = 1; BEGIN WHILE (I <= 200000) DO BEGIN "
                           "INSERT INTO BIG (ID) VALUES (:I * 7); I = I + 1; END END;\n");
    const ListEntry entry{"G_TEST", "BIG.ID", "BIG"};
    ASSERT_EQ(pathFor(entry), MaximumRead::index);
    // Each statement in its own transaction, so that each monitoring reading is a fresh snapshot.
    const auto reads = [&] {
        // The counters belong to the current attachment and to BIG alone, so the catalogue
        // readings made while planning do not add to them. They grow for as long as the attachment
        // lives.
        const qv::db::Row row = reader.readRow(
            "SELECT R.MON$RECORD_SEQ_READS AS SEQUENTIAL, R.MON$RECORD_IDX_READS AS INDEXED FROM MON$TABLE_STATS T "
            "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
            "JOIN MON$ATTACHMENTS A ON A.MON$STAT_ID = T.MON$STAT_ID "
            "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = 'BIG'");
        return std::pair(std::stoll(row.textAt(0).value_or("0")), std::stoll(row.textAt(1).value_or("0")));
    };
    EXPECT_EQ(maximumBy(entry, MaximumRead::index), "1400000");
    const auto [sequential, indexed] = reads();
    EXPECT_EQ(sequential, 0);
    // A loose bound: the search may take a varying number of steps, but must stay far below the
    // 200000 rows.
    EXPECT_LT(indexed, 1000);
    EXPECT_EQ(maximumBy(entry, MaximumRead::scan), "1400000");
    // The counts are cumulative, so the earlier figure is subtracted to leave the scan's own
    // reads.
    EXPECT_EQ(reads().first - sequential, 200000) << "MAX() reads every row";
}
