#pragma once

#include <stdexcept>
#include <string>

namespace qv::db {

/// Origin tags that open every failure text of the data layer, one per layer.
inline constexpr const char* connectionTags = "[QuelvarnDB][fbclient] ";
inline constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";

/// A failure of the data layer: the origin tags, then the client library's
/// own words as it formats its status vector.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {}, long errorCode = 0)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), errorCode_(errorCode)
    {
    }

    const std::string& sqlState() const noexcept { return sqlState_; }
    long errorCode() const noexcept { return errorCode_; }

private:
    std::string sqlState_;
    long errorCode_;
};

}  // namespace qv::db
