#pragma once

#include <filesystem>
#include <string>

namespace qv::db {

/// The DatabasePassword setting: key "DatabasePassword" of section
/// "Quelvarn" in the password file; empty when the file or the key is absent.
/// Throws DbError, before any connection is tried, when the file may be read
/// by anyone but its owner.
std::string readDatabasePassword(const std::filesystem::path& passwordFile);

/// A path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& path);

}  // namespace qv::db
