#pragma once

#include <algorithm>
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

/// A failure of the data layer: the origin tags, then the client library's
/// own words as it formats its status vector; and, where running a statement
/// failed, that statement.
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
};

/// The connection to the database is gone; every later statement fails too.
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

}  // namespace qv::db
