#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::db {

/// The connection's list of name=value parameters.
class ConnectionParams {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    /// Replaces the parameter's line, or adds it.
    void set(std::string_view name, std::string_view value);
    /// The parameter's value, or empty text when it is not in the list.
    std::string value(std::string_view name) const;
    const std::vector<std::string>& lines() const { return lines_; }

    void setDatabase(std::string_view path) { set("Database", path); }
    void setUserName(std::string_view user) { set("User_Name", user); }
    void setPassword(std::string_view password) { set("Password", password); }

private:
    std::vector<std::string> lines_;
};

/// Where the client library attaches: "server:path", or the path alone
/// (opened on this machine, by the embedded engine) when no server is given.
std::string attachAddress(std::string_view server, std::string_view databasePath);

/// The line in Portuguese that tells an administrator what a failed attempt
/// to connect means and what to do; empty where there is nothing to add.
std::string connectionFailureAdvice(const class DbError& failure, std::string_view server,
                                    std::string_view databasePath, int connectTimeoutSeconds);

/// The one database connection. Each statement run on it goes in its own
/// read-committed transaction, committed as soon as the statement is done.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionParams Params;

    /// Sets the driver, as the parameter DriverID.
    void setDriverName(std::string_view driver) { Params.set("DriverID", driver); }

    /// How long an attempt to reach a server may take before it gives up.
    static constexpr int defaultConnectTimeoutSeconds = 10;
    void setConnectTimeout(int seconds) { connectTimeoutSeconds_ = seconds; }

    /// Opens or closes the connection; throws DbError on failure, its text
    /// led by a line in Portuguese that says what to do where the failure is
    /// one an administrator can mend. Without a server the database is opened
    /// by the embedded engine alone; with one, only that server is contacted.
    void setConnected(bool connected);
    bool connected() const;

    /// Called with true before the data layer works and false after it, so a
    /// window can show its busy pointer.
    void setBusyHandler(std::function<void(bool)> handler) { busyHandler_ = std::move(handler); }

    struct Session;
    Session& session();

private:
    void open();
    std::unique_ptr<Session> session_;
    std::function<void(bool)> busyHandler_;
    int connectTimeoutSeconds_ = defaultConnectTimeoutSeconds;
    friend class BusyScope;
};

/// Tells the connection's busy handler that the data layer is at work.
class BusyScope {
public:
    explicit BusyScope(const Connection& connection);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const std::function<void(bool)>& handler_;
};

}  // namespace qv::db
