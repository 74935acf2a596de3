/*
 * Creates a scratch database, runs scripts and single-value queries on it, and drops it at the
 * end. Statements go through a runner built on first use over one shared connection, which is
 * itself reopened on demand after a release. The gate is built from the same scripts: two
 * generators serve as an arrival counter and a latch, polled by a stored procedure that stands
 * behind the replaced table.
 */
#include "support/Database.h"

#include "support/Files.h"

#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace fs = std::filesystem;

ScratchDatabase::ScratchDatabase(fs::path file, std::string server, std::string password)
    : file_(std::move(file)), server_(std::move(server)), password_(std::move(password))
{
    auto created = std::make_unique<db::Connection>();
    created->create(settings());
    // Stored only once creation has succeeded; from here on the same attachment serves as the
    // reader.
    reader_ = std::move(created);
}

ScratchDatabase::~ScratchDatabase()
{
    try {
        // Dropping needs an attachment, so this reconnects if the test had released it. A failure
        // must not leave the destructor, hence the fallback of removing the file.
        reader().drop();
    } catch (...) {
        std::error_code ignored;
        fs::remove(file_, ignored);
    }
    release();
}

db::ConnectionSettings ScratchDatabase::settings() const
{
    db::ConnectionSettings settings = embeddedSettings(file_);
    settings.server = server_;
    settings.password = db::Password(password_);
    return settings;
}

db::Connection& ScratchDatabase::reader()
{
    if (!reader_) {
        auto connection = std::make_unique<db::Connection>();
        connection->open(settings());
        reader_ = std::move(connection);
    }
    return *reader_;
}

db::StatementRunner& ScratchDatabase::runner()
{
    if (!runner_) runner_ = std::make_unique<db::StatementRunner>(reader(), db::Transactions::perStatement);
    return *runner_;
}

void ScratchDatabase::release()
{
    // The runner was built on a reference to the reader, so it has to go first.
    runner_.reset();
    reader_.reset();
}

void ScratchDatabase::executeScript(const std::string& script)
{
    std::istringstream lines(script);
    std::string line;
    std::string statement;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (line.find(';') == std::string::npos) continue;
        // Cuts at the last semicolon of the line that ended the statement, so inner ones on that
        // line survive: "BEGIN A; B; END;" runs as one statement. Text after the last semicolon is
        // dropped, and a final statement without one is not run.
        statement.erase(statement.find_last_of(';'));
        runner().execute(statement);
        statement.clear();
    }
}

void ScratchDatabase::executeScriptFile(const fs::path& file)
{
    executeScript(fileBytes(file));
}

std::string ScratchDatabase::queryText(const std::string& sql)
{
    return runner().readRow(sql).textNamed("V").value_or("");
}

std::string ScratchDatabase::nextValue(const std::string& generator)
{
    // A step of 0 reads the generator without moving it; at 5 this gives "6", which holds for an
    // increment of 1.
    return queryText("SELECT GEN_ID(" + generator + ", 0) + 1 AS V FROM RDB$DATABASE");
}

// Generators are outside every transaction: the view sees the test's opening
// at once, and the test sees its arrival at once.
Gate::Gate(ScratchDatabase& database, const std::string& table, Form form) : database_(database)
{
    database_.executeScript("CREATE SEQUENCE TEST_GATE_ARRIVED;\nCREATE SEQUENCE TEST_GATE_OPEN;\n"
                            "DROP TABLE " +
                            table + ";\n");
    // The pieces join into a single line, so executeScript keeps the body's semicolons. The loop
    // body does nothing but keep polling until the second generator leaves 0.
    database_.executeScript("CREATE PROCEDURE TEST_GATE RETURNS (ID BIGINT) AS DECLARE ARRIVED BIGINT; "
                            "BEGIN ARRIVED = GEN_ID(TEST_GATE_ARRIVED, 1); "
                            "WHILE (GEN_ID(TEST_GATE_OPEN, 0) = 0) DO ARRIVED = ARRIVED; "
                            "ID = 1; SUSPEND; END;\n");
    if (form == Form::view) {
        database_.executeScript("CREATE VIEW " + table + " (ID) AS SELECT ID FROM TEST_GATE;\n");
        return;
    }
    database_.executeScript("CREATE TABLE " + table +
                            " (ID COMPUTED BY ((SELECT ID FROM TEST_GATE)), MARK INTEGER);\n");
    database_.executeScript("INSERT INTO " + table + " (MARK) VALUES (1);\n");
}

bool Gate::waitForArrival(int arrivals, std::chrono::milliseconds bound)
{
    return waitUntil(
        [&] {
            // Counts every arrival since the gate was made, including readings that have already
            // passed.
            return std::stoll(database_.queryText("SELECT GEN_ID(TEST_GATE_ARRIVED, 0) AS V FROM RDB$DATABASE")) >=
                   arrivals;
        },
        bound);
}

void Gate::open()
{
    // Nothing here lowers the generator again, so later readings pass without waiting.
    database_.queryText("SELECT GEN_ID(TEST_GATE_OPEN, 1) AS V FROM RDB$DATABASE");
}

db::ConnectionSettings embeddedSettings(const fs::path& database)
{
    db::ConnectionSettings settings;
    settings.database = database.string();
    settings.user = "SYSDBA";
    return settings;
}

}  // namespace qv::test
