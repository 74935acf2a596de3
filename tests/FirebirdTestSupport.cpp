/*
 * Builds and clears away what the tests run on: scratch folders and databases, settings and
 * password files, a window that records calls, a listener that does not answer, and child
 * processes. Much of it is held by objects that undo in the destructor what the constructor made,
 * so things declared later in a test are cleared first. ScratchDatabase keeps a connection of its
 * own and reopens it on demand after release(); Gate runs its SQL through it. Gate and
 * SpawnedProcess wait by polling with waitUntil().
 */
#include "FirebirdTestSupport.h"

#include "db/ClientLibrary.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace fs = std::filesystem;

namespace {

// Each test program ends the client library after its last test, as the
// programs do before they end.
class ClientLibraryEnd final : public testing::Environment {
public:
    void TearDown() override { library_.reset(); }

private:
    std::optional<db::ClientLibrary> library_{std::in_place};
};

// The initialiser runs before main(), so the environment is registered in time for the test run.
// GoogleTest owns the object from then on and deletes it.
[[maybe_unused]] testing::Environment* const clientLibraryEnd =
    testing::AddGlobalTestEnvironment(new ClientLibraryEnd);

}  // namespace

TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("quelvarn-test-" + std::to_string(random()));
        // False means the name is taken already, so another number is tried and two test programs
        // cannot share a folder.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The mode is set after writing, so one without owner write works for a new file. moreLines is
// added unchanged and needs its own line ends, as in "ConnectTimeout=2\r\n".
void writePasswordFile(const fs::path& file, const std::string& password, const std::string& moreLines,
                       fs::perms mode)
{
    writeFile(file, "[Quelvarn]\r\nDatabasePassword=" + password + "\r\n" + moreLines);
    fs::permissions(file, mode);
}

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string testServer() { return environment("QUELVARN_TEST_FB_SERVER"); }
std::string testServerPassword() { return environment("QUELVARN_TEST_FB_PASSWORD"); }
fs::path firebirdRoot() { return environment("QUELVARN_TEST_FB_ROOT"); }
bool serverRequired() { return environment("QUELVARN_TEST_REQUIRE_SERVER") == "1"; }

// The file is created here through the given server, or embedded when server is empty. The new
// connection is stored once create() has succeeded and then serves as reader().
ScratchDatabase::ScratchDatabase(fs::path file, std::string server, std::string password)
    : file_(std::move(file)), server_(std::move(server)), password_(std::move(password))
{
    auto created = std::make_unique<db::Connection>();
    created->create(settings());
    reader_ = std::move(created);
}

ScratchDatabase::~ScratchDatabase()
{
    // Dropping needs an open connection, so reader() reconnects if release() was called before. If
    // that or the drop fails, the file is deleted directly; nothing may be thrown out of a
    // destructor.
    try {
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
    // The runner was built on *reader_, so it goes first. The next use opens a new connection.
    runner_.reset();
    reader_.reset();
}

void ScratchDatabase::executeScript(const std::string& script)
{
    // Splits by line: a line with a semicolon ends the statement, which is cut at its last
    // semicolon. Inner semicolons survive, so "SUSPEND; END;" on one line is sent as "SUSPEND;
    // END". Two statements on one line would go out as one, and text after the last line with a
    // semicolon is not run.
    std::istringstream lines(script);
    std::string line;
    std::string statement;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (line.find(';') == std::string::npos) continue;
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
    return runner().readRow(sql).named("V").value_or("");
}

std::string ScratchDatabase::nextValue(const std::string& generator)
{
    return queryText("SELECT GEN_ID(" + generator + ", 0) + 1 AS V FROM RDB$DATABASE");
}

// Generators are outside every transaction: the view sees the test's opening
// at once, and the test sees its arrival at once.
Gate::Gate(ScratchDatabase& database, const std::string& table) : database_(database)
{
    // The table makes way for a view of the same name, so that a reader of it runs TEST_GATE and
    // is held there.
    database_.executeScript("CREATE SEQUENCE TEST_GATE_ARRIVED;\nCREATE SEQUENCE TEST_GATE_OPEN;\n"
                            "DROP TABLE " + table + ";\n");
    // Has to be a single line because executeScript() would cut it at the first line with a
    // semicolon. The procedure counts its caller in, then spins while TEST_GATE_OPEN is 0 and
    // returns one row.
    database_.executeScript("CREATE PROCEDURE TEST_GATE RETURNS (ID BIGINT) AS DECLARE ARRIVED BIGINT; "
                            "BEGIN ARRIVED = GEN_ID(TEST_GATE_ARRIVED, 1); "
                            "WHILE (GEN_ID(TEST_GATE_OPEN, 0) = 0) DO ARRIVED = ARRIVED; "
                            "ID = 1; SUSPEND; END;\n");
    database_.executeScript("CREATE VIEW " + table + " (ID) AS SELECT ID FROM TEST_GATE;\n");
}

bool Gate::waitForArrival(std::chrono::milliseconds bound)
{
    return waitUntil([&] { return database_.queryText("SELECT GEN_ID(TEST_GATE_ARRIVED, 0) AS V FROM RDB$DATABASE") != "0"; },
                     bound);
}

void Gate::open()
{
    // Moves the generator on from 0, which ends the spin; nothing here sets it back, so later
    // readers pass at once.
    database_.queryText("SELECT GEN_ID(TEST_GATE_OPEN, 1) AS V FROM RDB$DATABASE");
}

std::string sampleSchema()
{
    return fileBytes(QUELVARN_SAMPLE_SCHEMA);
}

namespace {

const char* sampleRows = R"(
INSERT INTO CTE_CAB (ID) VALUES (7);
INSERT INTO CTE_CAB (ID) VALUES (12);
INSERT INTO DAVS (ID, NUMERO) VALUES (3, 900);
INSERT INTO DAVS (ID, NUMERO) VALUES (4, 901);
INSERT INTO CAIXA (ID) VALUES (517);
INSERT INTO CAIXA (ID) VALUES (5000000000);
INSERT INTO SERSERVICOS (CODIGO) VALUES (33);
INSERT INTO TIPO_61 (ID) VALUES (2);
ALTER SEQUENCE GEN_CAIXA_ID RESTART WITH 4;
ALTER SEQUENCE TIPO_61_ID RESTART WITH 9999;
ALTER SEQUENCE GEN_VENDAS_ID RESTART WITH 50;
)";

}  // namespace

// server and password are copied, not moved, into the database since the body still needs them.
// The folder gets its slash because DIR and the file name are joined as plain text.
SampleInstallation::SampleInstallation(std::string server, std::string password, bool withSchema)
    : database(folder / "DATAGES.FDB", server, password)
{
    if (withSchema) {
        database.executeScript(sampleSchema());
        database.executeScript(sampleRows);
    }
    writeSettings(folder / "USUALG.ini", (folder.path().string() + "/").c_str(), server.c_str());
    if (!password.empty()) writePasswordFile(folder / "quelvarn.conf", password);
}

void Recorder::record(std::string event)
{
    // Stored before the hook runs, and the setters change their field before calling this, so a
    // hook sees the new state.
    events.push_back(std::move(event));
    if (onEvent) onEvent(events.back());
}

void Recorder::setCaption(window::Label label, const std::string& text)
{
    captions[label] = text;
    record("caption " + std::to_string(static_cast<int>(label)) + " " + text);
}

void Recorder::setLabelVisible(window::Label label, bool isVisible)
{
    visible[label] = isVisible;
    record("visible " + std::to_string(static_cast<int>(label)) + (isVisible ? " true" : " false"));
}

void Recorder::setButtonEnabled(bool enabled)
{
    buttonEnabled = enabled;
    record(enabled ? "button enabled" : "button disabled");
}

void Recorder::setProgressPosition(int value)
{
    position = value;
    record("position " + std::to_string(value));
}

void Recorder::setProgressMaximum(int value)
{
    maximum = value;
    record("max " + std::to_string(value));
}

void Recorder::showDialog(const std::string& text, window::DialogKind kind)
{
    dialogs.push_back({kind, text});
    record(std::string(kind == window::DialogKind::error ? "error " : "information ") + text);
}

void Recorder::showMessage(const std::string& text)
{
    messages.push_back(text);
    record("message " + text);
}

void Recorder::showBusy(bool busy)
{
    busyDepth += busy ? 1 : -1;
    busyShown += busy;
}

void Recorder::processEvents()
{
    record("process events");
    if (onProcessEvents) onProcessEvents();
}

SilentListener::SilentListener()
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind() lets the system pick a free one and getsockname() reads it
    // back.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on the loopback address");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        std::vector<int> held;  // open until the listener goes, so the peer waits
        for (;;) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) break;
            ++accepted_;
            held.push_back(connection);
        }
        for (const int connection : held) ::close(connection);
    });
}

SilentListener::~SilentListener()
{
    ::shutdown(socket_, SHUT_RDWR);
    // The shutdown makes the blocked accept() fail and ends the loop; the socket is closed after
    // the join because the thread uses it until then.
    thread_.join();
    ::close(socket_);
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A quote inside is written by closing, escaping and reopening: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProcessResult runProcess(const std::string& commandLine)
{
    const TempDir scratch;
    const fs::path errFile = scratch / "stderr";
    FILE* pipe = popen((commandLine + " 2>" + shellQuoted(errFile.string())).c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + commandLine);
    std::string out;
    char buffer[4096];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, read);
    const int status = pclose(pipe);
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, out, fileBytes(errFile)};
}

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, Output output)
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int readerGone[2] = {-1, -1};
    // With the reading end closed before the start, the child's first write to standard output
    // meets a broken pipe.
    if (output == Output::closedPipe) {
        if (pipe(readerGone) != 0) throw std::runtime_error("cannot make a pipe");
        ::close(readerGone[0]);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (output == Output::closedPipe) posix_spawn_file_actions_adddup2(&files, readerGone[1], 1);
    else posix_spawn_file_actions_addopen(&files, 1, (folder_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int failed = posix_spawn(&pid_, arguments.front(), &files, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (readerGone[1] >= 0) ::close(readerGone[1]);
    if (failed) throw std::runtime_error("cannot start " + argv.front());
}

SpawnedProcess::~SpawnedProcess()
{
    // waitAtMost() sets pid_ to -1 after collecting the child, and kill() with -1 would reach
    // other processes. A child not yet collected is killed and waited for, so no zombie remains.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void SpawnedProcess::signal(int number) const
{
    kill(pid_, number);
}

int SpawnedProcess::waitAtMost(std::chrono::milliseconds bound)
{
    int status = 0;
    // With WNOHANG, 0 means still running. When the bound passes, pid_ is kept, so a later call or
    // the destructor can still collect the child.
    if (!waitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, bound)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SpawnedProcess::out() const
{
    return fileBytes(folder_ / "out");
}

std::string SpawnedProcess::err() const
{
    return fileBytes(folder_ / "err");
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the deadline, so it gets at least one try even with a bound
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string, not an error.
    bytes << in.rdbuf();
    return bytes.str();
}

db::ConnectionSettings embeddedSettings(const fs::path& database)
{
    db::ConnectionSettings settings;
    settings.database = database.string();
    settings.user = "SYSDBA";
    return settings;
}

void writeSettings(const fs::path& file, const char* dir, const char* local)
{
    std::string text = "[BASE]\r\n";
    // Null leaves the key out, while an empty string writes it without a value, as "DIR=".
    if (dir) text += std::string("DIR=") + dir + "\r\n";
    if (local) text += std::string("LOCAL=") + local + "\r\n";
    writeFile(file, text);
}

}  // namespace qv::test
