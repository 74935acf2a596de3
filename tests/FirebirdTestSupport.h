#pragma once

// Shared by the tests: scratch folders, real Firebird databases made for one
// test and dropped after it, and a recorder in place of the window.

#include "db/Connection.h"
#include "resync/ResyncSession.h"
#include "resync/WindowPresenter.h"
#include "resync/WindowOps.h"

#include <filesystem>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::test {

/// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes);

/// Writes quelvarn.conf with the password and any further lines ("Key=value\r\n"),
/// readable by its owner only unless another mode is given.
void writePasswordFile(const std::filesystem::path& file, const std::string& password,
                       const std::string& moreLines = {},
                       std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);

/// The loopback server the test command started ("127.0.0.1/PORT"), or empty.
std::string testServer();
/// SYSDBA's password on that server.
std::string testServerPassword();

/// Skips the calling test when the test command started no server.
#define QUELVARN_REQUIRE_SERVER()                                                            \
    do {                                                                                     \
        if (::qv::test::testServer().empty())                                                \
            GTEST_SKIP() << "no Firebird server given (QUELVARN_TEST_FB_SERVER)";            \
    } while (false)

/// A Firebird database created for one test, without forced writes, and
/// dropped when it ends. With a server it is reached only through that server.
/// Its statements and queries share one reader attachment.
class ScratchDatabase {
public:
    explicit ScratchDatabase(std::filesystem::path file, std::string server = {}, std::string password = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::filesystem::path& file() const { return file_; }
    /// Runs statements separated by ';' (lines starting with "--" are skipped).
    void executeScript(const std::string& script);
    void executeScriptFile(const std::filesystem::path& file);
    /// The column V of the first row, as text.
    std::string queryText(const std::string& sql);
    /// The value the generator hands out next, without taking it.
    std::string nextValue(const std::string& generator);
    /// Closes the shared reader, so that another process may open the file
    /// through the embedded engine; the next query opens it again.
    void release();

private:
    db::Connection& reader();
    std::unique_ptr<db::Connection> reader_;
    std::filesystem::path file_;
    std::string server_;
    std::string password_;
};

/// The sample installation's tables and generators, all empty.
std::string sampleSchema();

/// An installation folder with USUALG.ini, quelvarn.conf when a password is
/// given, and DATAGES.FDB holding the sample tables with a few rows: some
/// tables empty, DAVS.NUMERO apart from DAVS.ID, one key above the 32-bit
/// range, generators lagging behind (GEN_CAIXA_ID, GEN_VENDAS_ID) or running
/// ahead (TIPO_61_ID).
class SampleInstallation {
public:
    explicit SampleInstallation(std::string server = {}, std::string password = {}, bool withSchema = true);
    resync::InstallFiles files() const { return resync::InstallFiles::forSettingsFile(folder / "USUALG.ini"); }

    TempDir folder;
    ScratchDatabase database;
};

/// Stands in for the window: records what the logic does to it.
class Recorder : public resync::WindowOps {
public:
    struct Dialog {
        resync::DialogType type;
        std::string text;
    };

    std::map<resync::Label, std::string> captions;
    std::map<resync::Label, bool> visible;
    bool buttonEnabled = true;
    int position = 0;
    int maximum = 100;
    std::vector<Dialog> dialogs;          // MessageDlg, in order
    std::vector<std::string> messages;    // ShowMessage, in order
    std::vector<std::string> events;      // everything, in order
    std::function<void()> onProcessMessages;
    std::function<void(const Dialog&)> onDialog;
    int sleptMilliseconds = 0;

    void setCaption(resync::Label label, const std::string& text) override;
    void setVisible(resync::Label label, bool isVisible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int value) override;
    void setProgressMax(int value) override;
    void MessageDlg(const std::string& text, resync::DialogType type) override;
    void ShowMessage(const std::string& text) override;
    void ProcessMessages() override;
    void Sleep(int milliseconds) override { sleptMilliseconds += milliseconds; }
};

/// A TCP listener on a free loopback port that accepts every connection,
/// counts it and never answers: a server that has gone silent.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    /// "127.0.0.1/PORT", as LOCAL names a server on a port of its own.
    std::string address() const { return "127.0.0.1/" + std::to_string(port_); }
    int accepted() const { return accepted_; }

private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

/// The real command-line program's exit status and what it printed.
struct ProcessResult {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
/// Runs a shell command line, collecting its standard output and error.
ProcessResult runProcess(const std::string& commandLine);
/// A text quoted for the shell.
std::string shellQuoted(const std::string& text);

/// The window's logic with a recorder in place of the window, wired as the
/// window wires it.
struct WindowUnderTest {
    Recorder window;
    resync::WindowPresenter presenter{window};
    resync::ResyncSession session{presenter};

    void FormCreate(const resync::InstallFiles& files) { session.start(files); }
    void btnAtualizarClick() { session.run(resync::RunOptions::window()); }
};

/// SYSDBA on a database file opened by the embedded engine.
db::ConnectionSettings embeddedSettings(const std::filesystem::path& database);

/// Writes USUALG.ini with the two keys (a key given as nullptr is left out).
void writeSettings(const std::filesystem::path& file, const char* dir, const char* local);

}  // namespace qv::test
