#pragma once

#include "db/Connection.h"

#include <filesystem>
#include <string>

namespace qv::db {

/// What the program's own file, quelvarn.conf, section "Quelvarn", holds.
struct ProgramSettings {
    Password databasePassword;     // key DatabasePassword; empty when absent
    int connectTimeoutSeconds;     // key ConnectTimeout
};

/// Reads the password file. A missing file gives no password and the default
/// time-out. Throws DbError, before any connection is tried, when the file may
/// be read by anyone but its owner, is not a regular file, or cannot be read.
ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile);

/// A path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& path);

}  // namespace qv::db
