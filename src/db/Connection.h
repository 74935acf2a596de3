#pragma once

#include "db/DbError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::db {

/// A password that is never listed, printed or shown: only the attachment reads it.
class Password {
public:
    Password() = default;
    explicit Password(std::string text) : text_(std::move(text)) {}
    bool empty() const noexcept { return text_.empty(); }
    const std::string& reveal() const noexcept { return text_; }

private:
    std::string text_;
};

/// Where and as whom the connection attaches.
struct ConnectionSettings {
    std::string server;    // empty: this machine, through the embedded engine alone
    std::string database;  // the path as the server (or this machine) sees it
    std::string folder;    // the folder the installation names (DIR), which the path begins with
    std::string user;
    Password password;              // empty: the client library's conventions apply
    int connectTimeoutSeconds = 0;  // 0: the client library's own
    int lockTimeoutSeconds = 0;     // how long a change waits for another's lock; 0: as long as it is held
    int answerTimeoutSeconds = 0;   // how long a server may take to answer a call; 0: as long as it takes
};

/// Where the client library attaches: "server:path", or the path alone
/// (opened on this machine, by the embedded engine) when no server is given.
std::string attachAddress(std::string_view server, std::string_view databasePath);

/// The major version in the server's answer to isc_info_firebird_version (a
/// count, then each text with its length: "LI-V4.0.5.3140 Firebird 4.0" …,
/// the server's first); 0 where none is.
int majorVersionInAnswer(const unsigned char* answer, std::size_t size);

/// What a failed attempt to connect with those settings was caused by, where
/// the status vector, or this machine, tells.
std::optional<ConnectionAdvice> connectionFailureAdvice(const DbError& failure, const ConnectionSettings& settings);

/// The one database connection.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Attaches; throws DbError on failure, with its cause where the failure
    /// is one an administrator can mend. Without a server the database is opened by the
    /// embedded engine alone; with one, only that server is contacted.
    void open(ConnectionSettings settings);
    /// Creates the database and stays attached to it. Without forced writes:
    /// for scratch databases, which need not survive a power cut.
    void create(ConnectionSettings settings);
    /// Drops the attached database; the connection is closed.
    void drop();
    void close();
    bool connected() const;
    const ConnectionSettings& settings() const { return settings_; }
    /// The major version of the server (or of the embedded engine) that
    /// opened the database: 3, 4, 5 …; read when it was attached.
    int serverMajorVersion() const { return serverMajorVersion_; }
    /// The attached database's SQL dialect: 3, or 1 for one that came from
    /// InterBase, which knows no BIGINT; read when it was attached.
    int sqlDialect() const { return sqlDialect_; }

    /// Called with true before the data layer works and false after it, so a
    /// window can show its busy pointer.
    void setBusyHandler(std::function<void(bool)> handler) { busyHandler_ = std::move(handler); }

    struct Session;
    /// The open attachment; throws DbError when there is none.
    Session& session();

private:
    template <class Attach>
    void attach(ConnectionSettings settings, Attach attachWith);

    ConnectionSettings settings_;
    std::unique_ptr<Session> session_;
    int serverMajorVersion_ = 0;
    int sqlDialect_ = 3;
    std::function<void(bool)> busyHandler_;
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
