#include "FirebirdTestSupport.h"

#include "db/FirebirdApi.h"
#include "db/Query.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("quelvarn-test-" + std::to_string(random()));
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

std::string databaseAddress(const fs::path& file, const std::string& server)
{
    return db::attachAddress(server, file.string());
}

enum class Writes { forced, unforced };

std::vector<unsigned char> credentials(const std::string& password, Writes writes = Writes::forced)
{
    db::fb::ThrowingStatus status;
    db::fb::DisposablePtr<Firebird::IXpbBuilder> dpb(
        db::fb::master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    // A scratch database need not survive a power cut.
    if (writes == Writes::unforced) dpb->insertInt(&status, isc_dpb_force_write, 0);
    if (!password.empty()) dpb->insertString(&status, isc_dpb_password, password.c_str());
    const unsigned char* buffer = dpb->getBuffer(&status);
    return {buffer, buffer + dpb->getBufferLength(&status)};
}

}  // namespace

std::string testServer() { return environment("QUELVARN_TEST_FB_SERVER"); }
std::string testServerPassword() { return environment("QUELVARN_TEST_FB_PASSWORD"); }

ScratchDatabase::ScratchDatabase(fs::path file, std::string server, std::string password)
    : file_(std::move(file)), server_(std::move(server)), password_(std::move(password))
{
    db::fb::translated([&] {
        db::fb::ThrowingStatus status;
        const auto dpb = credentials(password_, Writes::unforced);
        const db::fb::Utf8ThreadLocale utf8;
        db::fb::Provider provider(db::fb::master()->getDispatcher());
        db::fb::Attachment created(provider->createDatabase(
            &status, databaseAddress(file_, server_).c_str(), static_cast<unsigned>(dpb.size()), dpb.data()));
        created.finish();
    });
}

ScratchDatabase::~ScratchDatabase()
{
    release();
    try {
        db::fb::translated([&] {
            db::fb::ThrowingStatus status;
            const auto dpb = credentials(password_);
            const db::fb::Utf8ThreadLocale utf8;
            db::fb::Provider provider(db::fb::master()->getDispatcher());
            db::fb::Attachment attachment(provider->attachDatabase(
                &status, databaseAddress(file_, server_).c_str(), static_cast<unsigned>(dpb.size()), dpb.data()));
            struct Drop {
                void operator()(Firebird::IAttachment* a, db::fb::ThrowingStatus* s) const { a->dropDatabase(s); }
            };
            attachment.finish<Drop>();
        });
    } catch (...) {
        std::error_code ignored;
        fs::remove(file_, ignored);
    }
}

db::Connection& ScratchDatabase::reader()
{
    if (!reader_) {
        auto connection = std::make_unique<db::Connection>();
        db::ConnectionSettings settings = embeddedSettings(file_);
        settings.server = server_;
        settings.password = db::Password(password_);
        connection->open(std::move(settings));
        reader_ = std::move(connection);
    }
    return *reader_;
}

void ScratchDatabase::release()
{
    reader_.reset();
}

void ScratchDatabase::executeScript(const std::string& script)
{
    db::Query query(reader());
    std::istringstream lines(script);
    std::string line;
    std::string statement;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (line.find(';') == std::string::npos) continue;
        statement.erase(statement.find_last_of(';'));
        query.SQL.Clear();
        query.SQL.Add(statement);
        query.ExecSQL();
        statement.clear();
    }
}

void ScratchDatabase::executeScriptFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    executeScript(text.str());
}

std::string ScratchDatabase::queryText(const std::string& sql)
{
    db::Query query(reader());
    query.Open(sql);
    return query.FieldByName("V").AsString();
}

std::string ScratchDatabase::nextValue(const std::string& generator)
{
    return queryText("SELECT GEN_ID(" + generator + ", 0) + 1 AS V FROM RDB$DATABASE");
}

std::string sampleSchema()
{
    std::ifstream in(QUELVARN_SAMPLE_SCHEMA, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

void Recorder::setCaption(resync::Label label, const std::string& text)
{
    captions[label] = text;
    events.push_back("caption " + std::to_string(static_cast<int>(label)) + " " + text);
}

void Recorder::setVisible(resync::Label label, bool isVisible)
{
    visible[label] = isVisible;
    events.push_back("visible " + std::to_string(static_cast<int>(label)) + (isVisible ? " true" : " false"));
}

void Recorder::setButtonEnabled(bool enabled)
{
    buttonEnabled = enabled;
    events.push_back(enabled ? "button enabled" : "button disabled");
}

void Recorder::setProgressPosition(int value)
{
    position = value;
    events.push_back("position " + std::to_string(value));
}

void Recorder::setProgressMax(int value)
{
    maximum = value;
    events.push_back("max " + std::to_string(value));
}

void Recorder::MessageDlg(const std::string& text, resync::DialogType type)
{
    dialogs.push_back({type, text});
    events.push_back(std::string(type == resync::DialogType::mtError ? "error " : "information ") + text);
    if (onDialog) onDialog(dialogs.back());
}

void Recorder::ShowMessage(const std::string& text)
{
    messages.push_back(text);
    events.push_back("message " + text);
}

void Recorder::ProcessMessages()
{
    events.push_back("process messages");
    if (onProcessMessages) onProcessMessages();
}

SilentListener::SilentListener()
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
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
    thread_.join();
    ::close(socket_);
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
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
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream err;
    err << in.rdbuf();
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, out, err.str()};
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
    if (dir) text += std::string("DIR=") + dir + "\r\n";
    if (local) text += std::string("LOCAL=") + local + "\r\n";
    writeFile(file, text);
}

}  // namespace qv::test
