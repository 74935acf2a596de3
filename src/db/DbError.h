#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::db {

/// Origin tags that open every failure text of the data layer, one per layer.
inline constexpr const char* connectionTags = "[QuelvarnDB][fbclient] ";
inline constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";

/// A failure of the data layer: the origin tags, then the client library's
/// own words as it formats its status vector.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {}, std::vector<long> errorCodes = {})
        : std::runtime_error(message), sqlState_(std::move(sqlState)), errorCodes_(std::move(errorCodes))
    {
    }

    const std::string& sqlState() const noexcept { return sqlState_; }
    /// The first error code of the status vector, or 0.
    long errorCode() const noexcept { return errorCodes_.empty() ? 0 : errorCodes_.front(); }
    const std::vector<long>& errorCodes() const noexcept { return errorCodes_; }
    /// Whether the status vector carries this error code anywhere.
    bool has(long errorCode) const
    {
        return std::find(errorCodes_.begin(), errorCodes_.end(), errorCode) != errorCodes_.end();
    }

private:
    std::string sqlState_;
    std::vector<long> errorCodes_;
};

/// The connection to the database is gone; every later statement fails too.
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

/// The server refused a statement, kept here with its text.
class StatementFailed : public DbError {
public:
    StatementFailed(const DbError& failure, std::string statement)
        : DbError(failure), statement_(std::move(statement))
    {
    }
    const std::string& statement() const noexcept { return statement_; }

private:
    std::string statement_;
};

/// The password file may not be used; nothing was attempted.
class PasswordFileRefused : public DbError {
public:
    using DbError::DbError;
};

}  // namespace qv::db
