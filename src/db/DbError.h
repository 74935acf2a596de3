#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::db {

/// Origin tags that open every failure text of the data layer: its own, and
/// those of the client library, whose words follow.
inline constexpr const char* dataLayerTags = "[QuelvarnDB] ";
inline constexpr const char* clientLibraryTags = "[QuelvarnDB][fbclient] ";

/// What a status vector says besides its codes: what the operating system's
/// error (errno, or Windows' GetLastError) was, where it gives one, and the
/// names and words it was given (a file's path, a statement's name …), in order.
struct StatusDetails {
    /// The operating system's failures that have a remedy of their own.
    enum class SystemFailure { none, tooManyOpenFiles, outOfResources, other };

    SystemFailure systemFailure = SystemFailure::none;
    std::vector<std::string> arguments;
};

/// Why a connection could not be opened, or was given up, where the data
/// layer can tell from the status vector and what it finds on this machine.
enum class ConnectionCause {
    pathNotUtf8,              // database: the path, its stray bytes shown replaced
    processLackedMeans,       // memory or threads, this process's own limits
    tooManyOpenFiles,         // file: the one the engine could not open, or empty for its files
    characterSetsUnloaded,    // the ICU library, which the engine needs for character sets
    serverUnreachable,        // server
    serverSilentAtConnect,    // server; seconds: ConnectTimeout
    passwordNotGiven,         // the server asked for one, and there is no DatabasePassword
    loginRefused,             // the user or the password
    databaseShutDown,         // database
    databaseOpenedElsewhere,  // database
    embeddedEngineMissing,
    databaseNotOnThisMachine,  // database
    databaseNotWritable,       // database
    lockFolderUnusable,
    folderWithoutSeparator,  // database; folder: DIR as configured
    databaseFileMissing,     // database
    noDatabaseThere,         // database; there: what stands at its path
    serverGivenUp,           // server; seconds: AnswerTimeout
};

/// What stands at a database's path that is no Firebird database.
enum class StandingThere { folder, fifo, device, emptyFile, otherFile, serverFile };

/// A connection's failure's cause, and the values its words name.
struct ConnectionAdvice {
    explicit ConnectionAdvice(ConnectionCause why, std::string databasePath = {}, std::string serverName = {})
        : cause(why), database(std::move(databasePath)), server(std::move(serverName))
    {
    }

    ConnectionCause cause;
    std::string database;
    std::string server;
    std::string folder;
    std::string file;
    int seconds = 0;
    StandingThere there = StandingThere::otherFile;
};

/// A failure of the data layer: the origin tags, then the client library's
/// own words as it formats its status vector; where the data layer can tell,
/// the cause behind them; and, where running a statement failed, that
/// statement.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {}, std::vector<long> errorCodes = {},
                     StatusDetails details = {})
        : std::runtime_error(message), sqlState_(std::move(sqlState)), errorCodes_(std::move(errorCodes)),
          details_(std::move(details))
    {
    }

    const std::string& sqlState() const noexcept { return sqlState_; }
    const std::vector<long>& errorCodes() const noexcept { return errorCodes_; }
    const StatusDetails& details() const noexcept { return details_; }
    /// The statement whose running failed; empty where none did (an
    /// attachment, say). Its words are not part of what().
    const std::string& statement() const noexcept { return statement_; }
    /// Names the statement whose running failed. Only the statement runner
    /// sets it, with the statement's own text: no connection string or
    /// attachment's parameters, and so no password, ever goes here.
    void setStatement(std::string statement) { statement_ = std::move(statement); }
    /// Why a connection failed, where it is known; its words are not part of what().
    const std::optional<ConnectionAdvice>& advice() const noexcept { return advice_; }
    void setAdvice(ConnectionAdvice advice) { advice_ = std::move(advice); }
    /// Whether the status vector carries this error code anywhere.
    bool has(long errorCode) const
    {
        return std::find(errorCodes_.begin(), errorCodes_.end(), errorCode) != errorCodes_.end();
    }

private:
    std::string sqlState_;
    std::vector<long> errorCodes_;
    StatusDetails details_;
    std::string statement_;
    std::optional<ConnectionAdvice> advice_;
};

/// The connection to the database is gone; every later statement fails too.
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

}  // namespace qv::db
