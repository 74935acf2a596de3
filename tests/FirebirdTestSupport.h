#pragma once

// Shared by the tests: scratch folders, real Firebird databases made for one
// test and dropped after it, and a recorder in place of the window.

#include "db/Connection.h"
#include "db/StatementRunner.h"
#include "settings/InstallPaths.h"
#include "window/WindowControls.h"
#include "window/WindowLogic.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

/// The Firebird package's root that the test command names (QUELVARN_TEST_FB_ROOT), or empty.
std::filesystem::path firebirdRoot();
/// Whether the test command says it started a server (QUELVARN_TEST_REQUIRE_SERVER).
bool serverRequired();

/// Without a server: fails the calling test under the test command, which
/// always starts one; skips it where none was meant to be (plain ctest).
#define QUELVARN_REQUIRE_SERVER()                                                                  \
    do {                                                                                           \
        if (::qv::test::testServer().empty()) {                                                    \
            if (::qv::test::serverRequired()) FAIL() << "the test command's server is missing";    \
            GTEST_SKIP() << "no Firebird server given (QUELVARN_TEST_FB_SERVER)";                  \
        }                                                                                          \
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
    /// Settings that reach this database as SYSDBA.
    db::ConnectionSettings settings() const;

private:
    db::Connection& reader();
    db::StatementRunner& runner();
    std::filesystem::path file_;
    std::string server_;
    std::string password_;
    // The runner goes before the reader it runs on.
    std::unique_ptr<db::Connection> reader_;
    std::unique_ptr<db::StatementRunner> runner_;
};

/// Makes the reading of the table's maximum wait, on the server, at a gate
/// the test opens: the table becomes a view that says it has arrived and
/// then waits until opened. A run can so be caught in the middle of an
/// entry, whatever the machine's speed.
class Gate {
public:
    Gate(ScratchDatabase& database, const std::string& table);
    /// Waits until a reading has arrived at the gate; false after the bound.
    bool waitForArrival(std::chrono::milliseconds bound = std::chrono::seconds(20));
    void open();

private:
    ScratchDatabase& database_;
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
    settings::InstallFiles files() const { return settings::InstallFiles::forSettingsFile(folder / "USUALG.ini"); }

    TempDir folder;
    ScratchDatabase database;
};

/// Stands in for the window: records what the logic does to it.
class Recorder : public window::WindowControls {
public:
    struct Dialog {
        window::DialogKind kind;
        std::string text;
    };

    std::map<window::Label, std::string> captions;
    std::map<window::Label, bool> visible;
    bool buttonEnabled = true;
    int position = 0;
    int maximum = 100;
    std::vector<Dialog> dialogs;          // showDialog, in order
    std::vector<std::string> messages;    // showMessage, in order
    std::vector<std::string> events;      // everything but the busy pointer, in order
    std::function<void()> onProcessEvents;
    std::function<void(const std::string&)> onEvent;  // called with each event as it is recorded
    int pausedMilliseconds = 0;
    int busyDepth = 0;      // above 0 while the busy pointer shows
    int busyShown = 0;      // how often it was shown

    void setCaption(window::Label label, const std::string& text) override;
    void setLabelVisible(window::Label label, bool isVisible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int value) override;
    void setProgressMaximum(int value) override;
    void showDialog(const std::string& text, window::DialogKind kind) override;
    void showMessage(const std::string& text) override;
    void showBusy(bool busy) override;
    void processEvents() override;
    void pause(int milliseconds) override { pausedMilliseconds += milliseconds; }

private:
    void record(std::string event);
};

/// The window's own logic, with a recorder in place of the window.
struct RecordedWindow {
    Recorder window;
    window::WindowLogic logic{window};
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

/// A program's exit status and what it printed.
struct ProcessResult {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
/// Runs a shell command line, collecting its standard output and error.
ProcessResult runProcess(const std::string& commandLine);
/// A text quoted for the shell.
std::string shellQuoted(const std::string& text);

/// A program started with its output in files, so that a test can watch and signal it.
class SpawnedProcess {
public:
    /// Where the program's standard output goes.
    enum class Output {
        file,        // a file, read back by out()
        closedPipe,  // a pipe whose reader is gone before the program starts
    };
    explicit SpawnedProcess(const std::vector<std::string>& argv, Output output = Output::file);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    void signal(int number) const;
    /// Waits for the exit; the status (128 + signal when killed), or -1 when
    /// the program outlives the bound.
    int waitAtMost(std::chrono::milliseconds bound);
    std::string out() const;
    std::string err() const;

private:
    TempDir folder_;
    pid_t pid_ = -1;
};

/// Waits until the condition holds; false after the bound.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20));

/// The whole of a file's bytes; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);

/// SYSDBA on a database file opened by the embedded engine.
db::ConnectionSettings embeddedSettings(const std::filesystem::path& database);

/// Writes USUALG.ini with the two keys (a key given as nullptr is left out).
void writeSettings(const std::filesystem::path& file, const char* dir, const char* local);

}  // namespace qv::test
