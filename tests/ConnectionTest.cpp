/*
 * Takes settings files on disk through to an open Firebird connection, and failed attempts through
 * to the Portuguese text an administrator reads. Window tests write the settings into a temporary
 * folder, call start() and then read what the recorded window received: messages, captions, button
 * state and the order of events. The others call the settings reader, the advice functions,
 * Utf8Text or StatementRunner directly, with no window in between. Settings must be on disk before
 * start(), because it receives only the paths of the installation's files.
 */
#include "support/Installation.h"
#include "support/Processes.h"
#include "support/WindowRecorder.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/StatementRunner.h"
#include "db/Utf8Text.h"
#include "settings/ProgramSettings.h"
#include "words/FailureWords.h"
#include "words/PasswordFileWords.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using qv::settings::InstallFiles;
using qv::test::Recorder;
using qv::test::ScratchDatabase;
using qv::test::TempDir;
using qv::window::Label;

namespace {

// Prefix of errors raised by the client library. The data layer's own errors carry only
// "[QuelvarnDB] ", which the last test checks, so a reader can tell the two apart.
constexpr const char* tags = "[QuelvarnDB][fbclient] ";

// Searching backwards from position 0 can match only at index 0, so a mismatch ends at once
// instead of scanning the whole text. An empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

using qv::test::writePasswordFile;

// An installation folder: USUALG.ini and, optionally, quelvarn.conf.
struct Installation {
    // Tests declare the Installation before the database and the window that use paths in this
    // folder, so it is destroyed after them.
    TempDir folder;
    fs::path dir() const { return folder.path(); }
    // The separator matters because DIR and the file name are joined as plain text: "/tmp/x/"
    // gives "/tmp/x/DATAGES.FDB", while "/tmp/x" would give "/tmp/xDATAGES.FDB".
    std::string dirWithSeparator() const { return folder.path().string() + "/"; }
    // The settings file's path is the only input; the password file's path comes from the same
    // InstallFiles, so tests take both from here rather than building them by hand.
    InstallFiles files() const { return InstallFiles::forSettingsFile(folder / "USUALG.ini"); }
    fs::path database() const { return folder / "DATAGES.FDB"; }
};

using Started = qv::test::RecordedWindow;

// The attempt to connect has finished when this returns, so callers may read messages, captions
// and the session straight away, and may time the call.
void start(Started& started, const Installation& installation)
{
    started.logic.start(installation.files());
}

}  // namespace

// Validity is judged by whole sequences, but escaping goes byte by byte: the two bytes E2 82 begin
// a three-byte character that never ends, so each becomes its own \xNN with upper-case digits.
// Valid sequences pass through untouched, and so does a NUL.
TEST(Utf8Text, KeepsUtf8AndEscapesEveryByteItDoesNotExplain)
{
    const struct {
        // A std::string, not a char pointer, so that the last case can hold a NUL: built from the
        // literal without its length of 3, it would end after "a".
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"ID 42", "ID 42"},
        {"Servi\xC3\xA7o \xE2\x82\xAC \xF0\x9F\x98\x80", "Servi\xC3\xA7o \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Servi\xE7o", "Servi\\xE7o"},                 // cp1252 in a column without a character set
        {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(qv::db::validUtf8(c.bytes), c.shown);
}

// An empty LOCAL selects the embedded engine. No password file is written here, so the password
// stays empty, and the connection must still open.
TEST(Connection, EmbeddedWhenNoServerIsGiven)
{
    const Installation installation;
    const ScratchDatabase database(installation.database());
    qv::test::writeSettings(installation.files().settingsFile, installation.dirWithSeparator().c_str(), "");
    Started started;
    start(started, installation);

    EXPECT_TRUE(started.window.messages.empty());
    EXPECT_TRUE(started.window.buttonEnabled);
    // The caption is "IP: ", the server, two spaces and "Base: ". With an empty server the one
    // space and the two meet, which gives the three spaces here.
    EXPECT_EQ(started.window.captions[Label::Label1], "IP:   Base: " + installation.dirWithSeparator());
    EXPECT_TRUE(started.logic.session().connection().connected());
    const qv::db::ConnectionSettings& settings = started.logic.session().connection().settings();
    EXPECT_EQ(settings.server, "");
    EXPECT_EQ(settings.database, installation.dirWithSeparator() + "DATAGES.FDB");
    EXPECT_EQ(settings.user, "SYSDBA");
    EXPECT_TRUE(settings.password.empty());
}

TEST(Connection, ThroughTheLoopbackServerWithThePasswordFile)
{
    // Comes first because the scratch database below is itself created through the server.
    QUELVARN_REQUIRE_SERVER();
    const Installation installation;
    const ScratchDatabase database(installation.database(), qv::test::testServer(), qv::test::testServerPassword());
    // The second argument becomes DIR and the third LOCAL, the key that names the server.
    qv::test::writeSettings(installation.files().settingsFile, installation.dirWithSeparator().c_str(),
                            qv::test::testServer().c_str());
    writePasswordFile(installation.files().passwordFile, qv::test::testServerPassword());
    Started started;
    start(started, installation);

    // The streamed part is evaluated only when the assertion fails, that is when a message exists,
    // so front() is not called on an empty list.
    ASSERT_TRUE(started.window.messages.empty()) << started.window.messages.front();
    EXPECT_EQ(started.window.captions[Label::Label1],
              "IP: " + qv::test::testServer() + "  Base: " + installation.dirWithSeparator());
    qv::db::StatementRunner runner(started.logic.session().connection(), qv::db::Transactions::perStatement);
    // The caption only repeats the settings. Asking the engine how this very attachment came in
    // proves that the connection went over TCP and that the embedded engine did not open the file
    // directly.
    EXPECT_EQ(runner
                  .readRow("SELECT MON$REMOTE_PROTOCOL AS P FROM MON$ATTACHMENTS "
                           "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                  .textNamed("P"),
              "TCPv4");
}

// The failure's first line in Portuguese, and the library's own text after an empty line.
void expectAdviceThenLibraryText(const std::string& message, const std::string& advice, const std::string& words)
{
    // Without the separator find() gives npos and the whole message is compared; the next check
    // then fails, because nothing follows the advice. The advice itself must therefore hold no
    // empty line.
    EXPECT_EQ(message.substr(0, message.find("\r\r")), advice) << message;
    EXPECT_TRUE(startsWith(message.substr(advice.size()), std::string("\r\r") + tags)) << message;
    EXPECT_NE(message.find(words), std::string::npos) << message;
}

// Runs five ways of failing through the same start-up and expects the same shape each time: one
// message, then a disabled button, no status line and no dialog. The wrong password is harmless in
// the unreachable cases, since those fail before any login.
TEST(Connection, FailuresSayWhatToDoAreShownAloneAndGreyTheButton)
{
    QUELVARN_REQUIRE_SERVER();
    const Installation installation;
    const ScratchDatabase database(installation.database(), qv::test::testServer(), qv::test::testServerPassword());
    // Accepts the connection but never answers, so the attempt can end only by the time-out. It is
    // declared before the cases because one of them needs its address.
    const qv::test::SilentListener silent;
    struct Case {
        const char* name;
        std::string local;
        std::string advice;
        std::string libraryWords;
        // Only the second case turns this off; the others leave it out of their initializers and
        // get true.
        bool passwordFile = true;
    };
    const Case cases[] = {
        {"wrong password", qv::test::testServer(),
         "O servidor recusou o usuário ou a senha. Confira DatabasePassword em quelvarn.conf.",
         "user name and password"},
        {"no quelvarn.conf (Notepad's quelvarn.conf.txt)", qv::test::testServer(),
         "O servidor pediu a senha, e nenhuma foi dada: não há DatabasePassword num quelvarn.conf ao lado de "
         "USUALG.ini. Crie-o com a seção [Quelvarn] e a linha DatabasePassword= (um arquivo salvo pelo Bloco de "
         "Notas como quelvarn.conf.txt não conta: renomeie-o).",
         "user name and password", false},
        {"host that does not resolve", "quelvarn-no-such-host.invalid",
         "Não foi possível alcançar o servidor \"quelvarn-no-such-host.invalid\". Confira o endereço em LOCAL "
         "(USUALG.ini), a rede e se o Firebird está em execução nesse servidor.",
         "quelvarn-no-such-host.invalid"},
        {"port where nothing listens", "127.0.0.1/1",
         "Não foi possível alcançar o servidor \"127.0.0.1/1\". Confira o endereço em LOCAL (USUALG.ini), a rede e "
         "se o Firebird está em execução nesse servidor.",
         "127.0.0.1"},
        {"server that accepts and never answers", silent.address(),
         "O servidor \"" + silent.address() +
             "\" não respondeu em 2 s. Confira se o Firebird está em execução nesse "
             "endereço e se a rede deixa passar a conexão.",
         "connection rejected"},
    };
    // A distinctive text, so that finding it in a message can only mean the password leaked into
    // it.
    const std::string password = "not-the-password-42";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::writeSettings(installation.files().settingsFile, installation.dirWithSeparator().c_str(),
                                c.local.c_str());
        // Written anew in each round, which also restores the file after the case that renames it.
        // ConnectTimeout=2 is where the "2 s" in the silent server's advice comes from.
        writePasswordFile(installation.files().passwordFile, password, "ConnectTimeout=2\r\n");
        // The renamed copy must not be read. With no quelvarn.conf the time-out falls back to 10
        // s, but this case ends early because the server answers and refuses the login.
        if (!c.passwordFile)
            fs::rename(installation.files().passwordFile,
                       installation.files().passwordFile.parent_path() / "quelvarn.conf.txt");
        Started started;
        const auto before = std::chrono::steady_clock::now();
        start(started, installation);
        const auto waited = std::chrono::steady_clock::now() - before;
        // The limit lies between the 2 s set in the file and the default of 10 s, so an attempt
        // that ignored ConnectTimeout would fail here in the silent server's case.
        EXPECT_LT(waited, std::chrono::seconds(5)) << "the time-out bounds the attempt";
        ASSERT_EQ(started.window.messages.size(), 1u);
        const std::string& message = started.window.messages.front();
        expectAdviceThenLibraryText(message, c.advice, c.libraryWords);
        EXPECT_EQ(message.find(password), std::string::npos) << "the password must never be shown";
        EXPECT_FALSE(started.window.buttonEnabled);
        // Asks whether the caption was ever set, which is stricter than finding it empty.
        EXPECT_EQ(started.window.captions.count(Label::Label1), 0u) << "the status line stays empty";
        EXPECT_TRUE(started.window.dialogs.empty());
        // Compared as a whole list: the message must come before the button is disabled, and no
        // further event may be recorded.
        const std::vector<std::string> order = {"message " + message, "button disabled"};
        EXPECT_EQ(started.window.events, order);
    }
    // Checked after the loop: one connection in all means that the timed-out attempt was not
    // repeated and that no other case went to this address.
    EXPECT_EQ(silent.accepted(), 1);
}

// Both rows end in the same advice with a different path, so the advice must name the file that
// was really tried, not the raw value of DIR.
TEST(Connection, MissingDatabaseFileAndMissingDirKey)
{
    const Installation installation;
    struct Case {
        // Null leaves the DIR key out of the settings file, which differs from an empty DIR. The
        // default text is glued to the file name like any other value, hence ERRODATAGES.FDB.
        const char* dir;
        fs::path database;
    };
    const Case cases[] = {
        {nullptr, installation.dir() / "ERRODATAGES.FDB"},  // DIR's default, taken in the installation's folder
        {"/nonexistent/quelvarn/", "/nonexistent/quelvarn/DATAGES.FDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir ? c.dir : "no DIR key");
        qv::test::writeSettings(installation.files().settingsFile, c.dir, "");
        Started started;
        start(started, installation);
        ASSERT_EQ(started.window.messages.size(), 1u);
        expectAdviceThenLibraryText(started.window.messages.front(),
                                    "O arquivo do banco de dados \"" + c.database.string() +
                                        "\" não foi encontrado ou não pôde ser aberto. Confira DIR em USUALG.ini.",
                                    "No such file or directory");
        EXPECT_FALSE(started.window.buttonEnabled);
        // The connection keeps the settings of a failed attempt, so the path can still be read
        // after the refusal.
        EXPECT_EQ(started.logic.session().connection().settings().database, c.database.string());
    }
}

// Each DIR value has a database of its own, so both attempts succeed only if the path is resolved
// against the folder of USUALG.ini. The test's working directory plays no part.
TEST(Connection, ARelativeOrEmptyDirIsTakenInTheInstallationsFolderNeverTheWorkingOne)
{
    const Installation installation;
    fs::create_directory(installation.dir() / "dados");
    const ScratchDatabase own(installation.dir() / "dados" / "DATAGES.FDB");
    const ScratchDatabase ownAtTop(installation.database());
    for (const char* dir : {"dados/", ""}) {
        SCOPED_TRACE(dir);
        qv::test::writeSettings(installation.files().settingsFile, dir, "");
        Started started;
        start(started, installation);
        EXPECT_TRUE(started.window.messages.empty()) << started.window.messages.front();
        // Joining an empty DIR leaves the installation's folder itself, so the expected path is
        // DATAGES.FDB at its top; for "dados/" it is dados/DATAGES.FDB. Normalizing keeps the
        // comparison free of doubled separators.
        EXPECT_EQ(started.logic.session().connection().settings().database,
                  (installation.dir() / dir / "DATAGES.FDB").lexically_normal().string());
        // The status line shows DIR as written, not the resolved path used for connecting.
        EXPECT_EQ(started.window.captions[Label::Label1], std::string("IP:   Base: ") + dir);
    }
}

// The range is 1 to 3600 whole seconds. An absent file and an empty value both mean the default of
// 10, while any other text outside the range is refused rather than replaced by the default.
TEST(Connection, ConnectTimeoutComesFromThePasswordFile)
{
    const TempDir folder;
    const fs::path file = folder / "quelvarn.conf";
    EXPECT_EQ(qv::settings::readProgramSettings(file).connectTimeoutSeconds, 10) << "no file";
    // 3600 is the highest value accepted, paired with 3601 in the refused list below.
    const std::pair<const char*, int> taken[] = {{"3", 3}, {"3600", 3600}, {"", 10}};
    for (const auto& [value, seconds] : taken) {
        SCOPED_TRACE(value);
        writePasswordFile(file, "pw", std::string("ConnectTimeout=") + value + "\r\n");
        EXPECT_EQ(qv::settings::readProgramSettings(file).connectTimeoutSeconds, seconds);
        EXPECT_EQ(qv::settings::readProgramSettings(file).databasePassword, "pw");
    }
    // Each value fails in its own way: no digits, below the range, a sign, a fraction, digits
    // followed by a letter, one past the limit, and a number too large for a 32-bit int.
    for (const char* value : {"abc", "0", "-5", "1.5", "2x", "3601", "99999999999"}) {
        SCOPED_TRACE(value);
        writePasswordFile(file, "pw", std::string("ConnectTimeout=") + value + "\r\n");
        try {
            qv::settings::readProgramSettings(file);
            // Reached only when nothing was thrown. ADD_FAILURE records it and lets the remaining
            // values run, where FAIL would leave the test.
            ADD_FAILURE() << "taken";
        } catch (const qv::settings::PasswordFileRefused& refusal) {
            EXPECT_EQ(qv::words::causeWords(refusal.refusal()),
                      "[QuelvarnDB][quelvarn.conf] O arquivo de senha \"" + file.string() +
                          "\" tem ConnectTimeout=" + value +
                          ", que não é um número inteiro de segundos de 1 a 3600; a conexão não foi tentada. "
                          "Corrija ConnectTimeout ou apague a linha para usar 10 s.");
        }
    }
}

// An existence check that follows links reports a dangling link as no file, and no file quietly
// means default settings. The reader has to tell the two apart, so that a broken link is reported
// instead of passing for a missing password.
TEST(Connection, APasswordFileLinkToNothingIsRefused)
{
    const TempDir folder;
    const fs::path file = folder / "quelvarn.conf";
    // Creating a link does not need its target, so gone.conf is never made.
    fs::create_symlink(folder / "gone.conf", file);
    try {
        qv::settings::readProgramSettings(file);
        ADD_FAILURE() << "taken as no file at all";
    } catch (const qv::settings::PasswordFileRefused& refusal) {
        const std::string said = qv::words::causeWords(refusal.refusal());
        // Only the beginning is compared, which leaves the advice after it free to change.
        EXPECT_EQ(said.rfind("[QuelvarnDB][quelvarn.conf] O arquivo de senha \"" + file.string() +
                                 "\" é um link para um arquivo que não existe",
                             0),
                  0u)
            << said;
    }
}

TEST(Connection, DirWithoutTrailingSeparatorGluesTheFileNameToTheFolder)
{
    const Installation installation;
    const fs::path folder = installation.dir() / "dados";
    // The folder exists but stays empty. If a separator were added to DIR, the program would look
    // for dados/DATAGES.FDB, find nothing and show a message.
    fs::create_directory(folder);
    // "…/dados" + "DATAGES.FDB" names a file beside the folder, not in it.
    const ScratchDatabase database(installation.dir() / "dadosDATAGES.FDB");
    qv::test::writeSettings(installation.files().settingsFile, folder.string().c_str(), "");
    Started started;
    start(started, installation);
    EXPECT_TRUE(started.window.messages.empty());
    EXPECT_EQ(started.window.captions[Label::Label1], "IP:   Base: " + folder.string());
}

// The database is present and the embedded engine needs no password, so the attempt would succeed
// but for the file's mode. That makes the refusal attributable to the password file alone.
TEST(Connection, PasswordFileReadableByOthersIsRefusedBeforeConnecting)
{
    const Installation installation;
    const ScratchDatabase database(installation.database());
    qv::test::writeSettings(installation.files().settingsFile, installation.dirWithSeparator().c_str(), "");
    // Group-writable, and world-readable: neither is the shared form (root's, 0640).
    for (const fs::perms mode :
         {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write,
          fs::perms::owner_read | fs::perms::others_read}) {
        // The two modes are 0660 and 0404. The braces leave out any extra lines, so the file is
        // otherwise well formed.
        writePasswordFile(installation.files().passwordFile, "s3cr3t-value", {}, mode);
        Started started;
        start(started, installation);
        ASSERT_EQ(started.window.messages.size(), 1u);
        const std::string& message = started.window.messages.front();
        // The tag names the password file, not fbclient, because the refusal comes before the
        // library is asked to connect.
        EXPECT_TRUE(startsWith(message, "[QuelvarnDB][quelvarn.conf] ")) << message;
        EXPECT_NE(message.find("chmod 600"), std::string::npos);
        EXPECT_EQ(message.find("s3cr3t-value"), std::string::npos);
        EXPECT_FALSE(started.logic.session().connection().connected());
        EXPECT_FALSE(started.window.buttonEnabled);
    }
}

// What an administrator reads about a failed attempt to connect, before the library's own words.
std::string adviceWords(const qv::db::DbError& failure, const qv::db::ConnectionSettings& settings)
{
    // No advice gives an empty string. The library's words are passed empty, so the result holds
    // the advice alone and can be compared by its beginning.
    const auto advice = qv::db::connectionFailureAdvice(failure, settings);
    return advice ? qv::words::failureText({*advice, {}}) : std::string();
}

// The errors here carry codes but no status details, so the code and the server decide.
// isc_no_priv gets advice only with the embedded engine; a shut-down database gets the same words
// either way.
TEST(Connection, AnEmbeddedEngineThatMayNotWriteTheFileOrItsLocksSaysWhatToDo)
{
    using qv::db::DbError;
    const struct {
        long code;
        const char* server;
        const char* begins;  // empty: no advice of its own
    } cases[] = {
        {isc_no_priv, "", "O banco de dados \"/srv/DATAGES.FDB\" não pôde ser aberto para leitura e escrita"},
        {isc_sys_request, "", "O motor embutido do Firebird não pôde usar a sua pasta de travas"},
        {isc_lock_dir_access, "", "O motor embutido do Firebird não pôde usar a sua pasta de travas"},
        {isc_no_priv, "srv01", ""},
        {isc_shutdown, "", "O banco de dados \"/srv/DATAGES.FDB\" está desligado para manutenção (gfix -shut)"},
        {isc_shutdown, "srv01", "O banco de dados \"/srv/DATAGES.FDB\" está desligado para manutenção (gfix -shut)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        qv::db::ConnectionSettings settings;
        settings.server = c.server;
        settings.database = "/srv/DATAGES.FDB";
        const std::string advice =
            adviceWords(DbError("[QuelvarnDB][fbclient] no permission", "28000", {c.code}), settings);
        // The empty case needs its own branch: every text begins with an empty one, so the prefix
        // check would accept any advice at all.
        if (*c.begins) {
            EXPECT_EQ(advice.rfind(c.begins, 0), 0u) << advice;
            // Going through a local server is the way out offered when the embedded engine lacks
            // access. It would not help a database that is shut down, so that code is left out.
            if (c.code != isc_shutdown) {
                EXPECT_NE(advice.find("LOCAL=127.0.0.1"), std::string::npos) << advice;
            }
        } else {
            EXPECT_EQ(advice, "");
        }
    }
}

// What the operating system or the folder setting did is told before any
// guess from the library's code alone: each case's first line.
TEST(Connection, TheCauseTheProcessMetIsTheOneSaid)
{
    using qv::db::DbError;
    using qv::db::StatusDetails;
    using SystemFailure = StatusDetails::SystemFailure;
    const struct {
        std::vector<long> codes;
        // Holds the kind of system failure and the texts that came with the codes. These override
        // the code: isc_sys_request alone points to the lock folder in the test above, but with
        // outOfResources it must speak of memory or threads.
        StatusDetails details;
        // DIR as written. The same open error is explained by the missing slash for "/srv" with
        // "/srvDATAGES.FDB", but by the general not-found text for "/srv/" with
        // "/srv/DATAGES.FDB".
        const char* folder;
        const char* database;
        const char* begins;
    } cases[] = {
        {{isc_io_error, isc_io_open_err},
         {SystemFailure::tooManyOpenFiles, {"open", "/srv/DATAGES.FDB"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "Este processo chegou ao limite de arquivos abertos ao mesmo tempo"},
        {{isc_sys_request},
         {SystemFailure::outOfResources, {"pthread_create"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "Faltaram a este processo memória ou threads"},
        {{isc_bug_check},
         {SystemFailure::none, {"cannot start garbage collector thread"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "Faltaram a este processo memória ou threads"},
        {{isc_random},
         {SystemFailure::none, {"Could not find acceptable ICU library"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "O Firebird não pôde carregar a biblioteca ICU"},
        {{isc_io_error, isc_io_open_err},
         {SystemFailure::other, {"open", "/tmp/firebird/fb_init"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "O motor embutido do Firebird não pôde usar a sua pasta de travas"},
        {{isc_io_error, isc_io_open_err},
         {SystemFailure::other, {"open", "/srvDATAGES.FDB"}},
         "/srv",
         "/srvDATAGES.FDB",
         "O arquivo do banco de dados \"/srvDATAGES.FDB\" não foi encontrado: DIR em USUALG.ini (\"/srv\") não "
         "termina com uma barra"},
        {{isc_io_error, isc_io_open_err},
         {SystemFailure::other, {"open", "/srv/DATAGES.FDB"}},
         "/srv/",
         "/srv/DATAGES.FDB",
         "O arquivo do banco de dados \"/srv/DATAGES.FDB\" não foi encontrado ou não pôde ser aberto."},
    };
    // Four cases share the codes isc_io_error and isc_io_open_err and differ only in the details,
    // folder or path, so codes alone could not tell them apart. No server is set, which keeps them
    // all on the embedded side.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begins);
        qv::db::ConnectionSettings settings;
        settings.folder = c.folder;
        settings.database = c.database;
        const std::string advice =
            adviceWords(DbError("[QuelvarnDB][fbclient] failed", "", c.codes, c.details), settings);
        EXPECT_EQ(advice.rfind(c.begins, 0), 0u) << advice;
    }
}

// The server is put before the path with a colon. Without one the bare path must come out, since a
// leading colon would no longer name a local file. The colon in "C:\\" is left as it is.
TEST(Connection, AttachAddressNamesTheServerOnlyWhenThereIsOne)
{
    EXPECT_EQ(qv::db::attachAddress("srv01", "C:\\Dados\\DATAGES.FDB"), "srv01:C:\\Dados\\DATAGES.FDB");
    EXPECT_EQ(qv::db::attachAddress("", "/srv/dados/DATAGES.FDB"), "/srv/dados/DATAGES.FDB");
}

// Gives each test a fresh database with an open embedded connection. Member order matters: the
// database's path needs the folder and the runner needs the connection, and destruction runs the
// other way round.
class OpenDatabase : public ::testing::Test {
protected:
    // The body runs after all members are built, so the database file is there to open. The runner
    // is bound to the connection while that is still closed, which is allowed until the first
    // statement.
    OpenDatabase() { connection.open(qv::test::embeddedSettings(database.file())); }
    TempDir folder;
    ScratchDatabase database{folder / "DATAGES.FDB"};
    qv::db::Connection connection;
    qv::db::StatementRunner runner{connection, qv::db::Transactions::perStatement};
};

TEST_F(OpenDatabase, EveryColumnReadsAsText)
{
    // The first two values lie outside the 32-bit range, the second by just one, so a narrower
    // conversion on the way to text would show.
    const qv::db::Row row = runner.readRow(
        "SELECT CAST(5000000000 AS BIGINT) AS BIG, -2147483649 AS NEGATIVE, 'Conclu\xC3\xAD' || 'do' AS TXT, "
        "CAST(NULL AS INTEGER) AS NOTHING, CAST(12.50 AS NUMERIC(9,2)) AS MONEY, 7 AS SMALL FROM RDB$DATABASE");
    EXPECT_EQ(row.textNamed("BIG"), "5000000000");
    EXPECT_EQ(row.textNamed("NEGATIVE"), "-2147483649");
    // Split because a hex escape takes every hex digit that follows: in one literal, the "d" of
    // "do" would become part of \xAD.
    EXPECT_EQ(row.textNamed("TXT"), "Conclu\xC3\xAD"
                                    "do");
    // NULL is a missing value, not an empty string.
    EXPECT_FALSE(row.textNamed("NOTHING").has_value());
    // Both decimals stay, as the column's scale of 2 demands; "12.5" would be wrong.
    EXPECT_EQ(row.textNamed("MONEY"), "12.50");
    EXPECT_EQ(row.textNamed("SMALL"), "7");
    EXPECT_EQ(row.textAt(0), "5000000000");
    // The six columns have indexes 0 to 5. A position past the end gives no value, whereas an
    // unknown name throws, as the next line checks.
    EXPECT_FALSE(row.textAt(6).has_value()) << "past the row's end";
    EXPECT_THROW(row.textNamed("ABSENT"), qv::db::DbError);
    // A query that finds no row gives an empty Row and raises no error.
    EXPECT_TRUE(runner.readRow("SELECT 1 AS V FROM RDB$DATABASE WHERE 1 = 0").empty());
}

TEST_F(OpenDatabase, EachStatementIsCommittedOnItsOwn)
{
    runner.execute("CREATE SEQUENCE G_TEST");
    // The generator is made by the statement before it, so that one must already be committed for
    // its own transaction to be over.
    runner.execute("SET GENERATOR G_TEST TO 41");
    // Another connection sees it at once.
    EXPECT_EQ(database.nextValue("G_TEST"), "42");
}

TEST_F(OpenDatabase, KeptTransactionsCommitEachChangeAsItEnds)
{
    qv::db::StatementRunner kept(connection, qv::db::Transactions::keptForRun);
    kept.execute("CREATE SEQUENCE G_KEPT");
    kept.execute("SET GENERATOR G_KEPT TO 41");
    // nextValue tells the number that comes next without using it up: at 41 it says 42, the kept
    // runner then really takes 42, and only after that does it say 43.
    EXPECT_EQ(database.nextValue("G_KEPT"), "42");
    EXPECT_EQ(kept.executeReturningRow("SELECT GEN_ID(G_KEPT, 1) AS V FROM RDB$DATABASE").textNamed("V"), "42");
    EXPECT_EQ(database.nextValue("G_KEPT"), "43");
    // The reading transaction sees what another connection commits meanwhile.
    database.executeScript("CREATE TABLE T_KEPT (ID INTEGER);\nINSERT INTO T_KEPT (ID) VALUES (5);\n");
    EXPECT_EQ(kept.readRow("SELECT MAX(ID) AS M FROM T_KEPT").textNamed("M"), "5");
    database.executeScript("INSERT INTO T_KEPT (ID) VALUES (9);\n");
    // A snapshot transaction held open since the previous read would still answer 5. Getting 9
    // shows that the kept reading transaction sees later commits.
    EXPECT_EQ(kept.readRow("SELECT MAX(ID) AS M FROM T_KEPT").textNamed("M"), "9");
    // Two kept transactions, one reading and one changing, and nothing else.
    EXPECT_EQ(runner.readRow("SELECT COUNT(*) AS T FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                  .textNamed("T"),
              "3");
}

TEST_F(OpenDatabase, FailedStatementsRaiseTaggedErrorsAndLeaveNothingOpen)
{
    // Each round runs one statement that works and two that fail, so even a rare leak would add up
    // before the counts at the end. The working one also shows that the connection survives the
    // failures before it.
    for (int i = 0; i < 1500; ++i) {
        runner.readRow("SELECT MAX(RDB$RELATION_ID) AS M FROM RDB$RELATIONS");
        try {
            runner.readRow("SELECT MAX(ID) AS M FROM NO_SUCH_TABLE");
            FAIL() << "a missing table must fail";
        } catch (const qv::db::DbError& failure) {
            // ASSERT leaves the test at the first mismatch instead of repeating it for the
            // remaining rounds.
            ASSERT_TRUE(startsWith(failure.what(), tags)) << failure.what();
            ASSERT_NE(std::string(failure.what()).find("NO_SUCH_TABLE"), std::string::npos);
            ASSERT_EQ(failure.sqlState(), "42S02");
        }
        EXPECT_THROW(runner.execute("SET GENERATOR NO_SUCH_GENERATOR TO 1"), qv::db::DbError);
    }
    // Both counts come from a single query, so it sees itself exactly once in each. Anything left
    // behind by the loop would raise a count above 1.
    const qv::db::Row open = runner.readRow(
        "SELECT (SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION) AS T, "
        "(SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION) AS S "
        "FROM RDB$DATABASE");
    // Only this statement and its own transaction are alive.
    EXPECT_EQ(open.textNamed("T"), "1");
    EXPECT_EQ(open.textNamed("S"), "1");
}

// The connection is never opened, and building a runner on it is allowed; the error comes with the
// first statement. The whole text is compared, so an added [fbclient] tag would fail the test.
TEST(DataLayer, OwnFailuresAreNotTaggedAsTheClientLibrarys)
{
    qv::db::Connection closed;
    qv::db::StatementRunner runner(closed, qv::db::Transactions::perStatement);
    try {
        runner.readRow("SELECT 1 FROM RDB$DATABASE");
        FAIL() << "a closed connection runs nothing";
    } catch (const qv::db::DbError& failure) {
        EXPECT_EQ(std::string(failure.what()), "[QuelvarnDB] connection is not open");
    }
}
