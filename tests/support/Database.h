#pragma once

#include "db/Connection.h"
#include "db/StatementRunner.h"
#include "support/Files.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test {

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
/// then waits until opened, or stays a table of one row whose key is
/// computed through that wait (so that the catalogue still shows a table's
/// integer column, and the entry reads together with others). A run can so
/// be caught in the middle of an entry, whatever the machine's speed.
class Gate {
public:
    enum class Form { view, computedKey };
    Gate(ScratchDatabase& database, const std::string& table, Form form = Form::view);
    /// Waits until that many readings have arrived at the gate; false after the bound.
    bool waitForArrival(int arrivals = 1, std::chrono::milliseconds bound = std::chrono::seconds(20));
    void open();

private:
    ScratchDatabase& database_;
};

/// SYSDBA on a database file opened by the embedded engine.
db::ConnectionSettings embeddedSettings(const std::filesystem::path& database);

}  // namespace qv::test
