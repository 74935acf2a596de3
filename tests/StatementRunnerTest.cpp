// A failure of the data layer says which statement it ran, where it ran one:
// each way of running a statement, in a transaction of its own or in the
// run's kept ones, on a real database; and none where nothing ran.
#include "support/Database.h"
#include "support/Files.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/StatementRunner.h"

#include <gtest/gtest.h>

#include <functional>

using qv::db::Connection;
using qv::db::ConnectionLost;
using qv::db::DbError;
using qv::db::StatementRunner;
using qv::db::Transactions;
using qv::test::ScratchDatabase;
using qv::test::TempDir;

namespace {

using Call = std::function<void(StatementRunner&, const std::string&)>;

// These wrappers drop whatever the runner returns, which gives its six ways of running a statement
// one signature, so the case table below can pair a way with a text.
const Call readRow = [](StatementRunner& runner, const std::string& sql) { runner.readRow(sql); };
const Call readRows = [](StatementRunner& runner, const std::string& sql) { runner.readRows(sql); };
const Call readRowNow = [](StatementRunner& runner, const std::string& sql) { runner.readRowNow(sql); };
const Call execute = [](StatementRunner& runner, const std::string& sql) { runner.execute(sql); };
const Call executeReturningRow = [](StatementRunner& runner, const std::string& sql) {
    runner.executeReturningRow(sql);
};
const Call executeReturningRows = [](StatementRunner& runner, const std::string& sql) {
    runner.executeReturningRows(sql);
};

// A block whose first row arrives and whose second fails as it is fetched.
constexpr const char* failsAtSecondRow =
    "EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN V = 1; SUSPEND; V = CAST('x' AS INTEGER); SUSPEND; END";

// Runs the same failing statements in both transaction modes. Each must raise a DbError that
// carries the exact statement, begins its message with the client library's tags and is not taken
// for a lost connection. The server and password are parameters so that one set of cases serves
// both ways of attaching.
void failingStatementsNameThemselves(const std::string& server, const std::string& password)
{
    // The cases fail at different stages: as the statement is prepared, as it runs, and as a later
    // row is fetched. The last kind matters because the statement has by then already delivered a
    // row, and its text must still be at hand.
    const struct {
        const char* what;
        Call call;
        const char* sql;
    } cases[] = {
        {"a column no table has, refused as prepared", readRow, "SELECT NO_SUCH_COLUMN FROM RDB$DATABASE"},
        {"a table the database lacks", readRows, "SELECT 1 FROM NO_SUCH_TABLE"},
        {"rows whose second fails as fetched", readRows, failsAtSecondRow},
        {"a syntax error, read now", readRowNow, "SELECT FROM RDB$DATABASE"},
        {"a generator the database lacks, set", execute, "SET GENERATOR NO_SUCH_GENERATOR TO 5"},
        {"a division by zero as it runs", execute, "EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN I = 1 / 0; END"},
        {"a change whose row fails", executeReturningRow,
         "EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN V = 1 / 0; SUSPEND; END"},
        {"a change whose second row fails", executeReturningRows, failsAtSecondRow},
    };
    TempDir folder;
    // Declared after the folder and so destroyed before it, which keeps the folder's object alive
    // for as long as the database in it is in use.
    ScratchDatabase database(folder / "DATAGES.FDB", server, password);
    for (const Transactions transactions : {Transactions::perStatement, Transactions::keptForRun}) {
        Connection connection;
        connection.open(database.settings());
        // One runner serves all eight cases of a mode, so a failure must also leave it fit to run
        // the next statement, even where the transactions are kept.
        StatementRunner runner(connection, transactions);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (transactions == Transactions::perStatement ? ", alone" : ", in the run's transactions"));
            // Handlers are tried from the top, so ConnectionLost has to stand before DbError. The
            // other way round, a ConnectionLost derived from DbError would pass here as an
            // ordinary failure.
            try {
                c.call(runner, c.sql);
                ADD_FAILURE() << "ran";
            } catch (const ConnectionLost& lost) {
                ADD_FAILURE() << "taken for a lost connection: " << lost.what();
            } catch (const DbError& failure) {
                EXPECT_EQ(failure.statement(), c.sql);
                // rfind with position 0 looks for the tags at the very start only, so a result of
                // 0 means the message begins with them.
                EXPECT_EQ(std::string(failure.what()).rfind(qv::db::clientLibraryTags, 0), 0u) << failure.what();
                // The statement is to be had from statement() alone. A caller that wants it in a
                // log or dialog has to add it, and would show it twice if the message held it too.
                EXPECT_EQ(std::string(failure.what()).find(c.sql), std::string::npos)
                    << "the words stay the server's: " << failure.what();
            }
        }
    }
}

// The run's attachment is ended by another: the statement that meets it
// fails as a lost connection, and still names itself.
void aLostConnectionNamesTheStatementThatMetIt(const std::string& server, const std::string& password)
{
    TempDir folder;
    ScratchDatabase database(folder / "DATAGES.FDB", server, password);
    for (const Transactions transactions : {Transactions::perStatement, Transactions::keptForRun}) {
        SCOPED_TRACE(transactions == Transactions::perStatement ? "alone" : "in the run's transactions");
        // A new connection for each mode, since the round before leaves its own ended.
        Connection connection;
        connection.open(database.settings());
        StatementRunner runner(connection, transactions);
        // Must be read through this runner: CURRENT_CONNECTION gives the attachment that asks, and
        // that is the one to end.
        const std::string attachment =
            runner.readRow("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE").textNamed("ID").value_or("");
        database.executeScript("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + attachment + ";\n");
        // A statement that is valid on any Firebird database, so the ended attachment is the one
        // reason left for it to fail.
        const std::string sql = "SELECT 1 FROM RDB$DATABASE";
        try {
            runner.readRow(sql);
            ADD_FAILURE() << "ran on an ended attachment";
        } catch (const ConnectionLost& lost) {
            EXPECT_EQ(lost.statement(), sql);
        }
    }
}

}  // namespace

TEST(FailedStatements, NameTheStatementTheyRanEmbedded)
{
    failingStatementsNameThemselves("", "");
}

TEST(FailedStatements, NameTheStatementTheyRanThroughTheServer)
{
    // Stands ahead of the helper call, so the need for a server is settled before its address and
    // password are used.
    QUELVARN_REQUIRE_SERVER();
    failingStatementsNameThemselves(qv::test::testServer(), qv::test::testServerPassword());
}

TEST(FailedStatements, ALostConnectionNamesTheStatementThatMetItEmbedded)
{
    aLostConnectionNamesTheStatementThatMetIt("", "");
}

TEST(FailedStatements, ALostConnectionNamesTheStatementThatMetItThroughTheServer)
{
    QUELVARN_REQUIRE_SERVER();
    aLostConnectionNamesTheStatementThatMetIt(qv::test::testServer(), qv::test::testServerPassword());
}

// Attaching runs no statement, and a runner whose connection is not open runs
// none: their failures name nothing, the password least of all.
TEST(FailedStatements, NoneIsNamedWhereNoStatementRan)
{
    TempDir folder;
    // Server, password and file are strings of their own because some are known only at run time,
    // from the test server's settings.
    struct Case {
        const char* what;
        std::string server;
        std::string password;
        std::string file;
    };
    std::vector<Case> cases = {{"a database file that does not exist, embedded", "", "", "MISSING.FDB"}};
    // The server's cases are added only where a test server is set. The test does not require one,
    // so the embedded case runs everywhere.
    if (!qv::test::testServer().empty()) {
        // The password holds a letter outside ASCII, written as its two UTF-8 bytes so that it
        // does not depend on the encoding of the source.
        cases.push_back(
            {"a wrong password, through the server", qv::test::testServer(), "wrong-password-\xC3\xA7", "DATAGES.FDB"});
        cases.push_back(
            {"a database the server lacks", qv::test::testServer(), qv::test::testServerPassword(), "MISSING.FDB"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the embedded settings for the file and then replaces server and password, so
        // the cases share one path and differ in their data alone.
        qv::db::ConnectionSettings settings = qv::test::embeddedSettings(folder / c.file);
        settings.server = c.server;
        settings.password = qv::db::Password(c.password);
        Connection connection;
        try {
            connection.open(settings);
            ADD_FAILURE() << "attached";
        } catch (const DbError& failure) {
            // On a mismatch the message is printed too, which shows at what point the attaching
            // failed.
            EXPECT_EQ(failure.statement(), "") << failure.what();
        }
    }
    // Never opened. Building a runner on it is allowed, and the failure comes only when a
    // statement is asked for, as a DbError like the others.
    Connection closed;
    StatementRunner runner(closed, Transactions::perStatement);
    try {
        runner.readRow("SELECT 1 FROM RDB$DATABASE");
        ADD_FAILURE() << "ran without a connection";
    } catch (const DbError& failure) {
        EXPECT_EQ(failure.statement(), "") << failure.what();
    }
}
