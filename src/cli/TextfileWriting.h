#pragma once

// Private to the command line: the textfile's writing, by each system's own
// means.

#include <filesystem>
#include <optional>
#include <string>

namespace qv::cli {

/// What stands at the target's name, where it is not a regular file (a
/// planted link, a folder …), in the words the refusal uses.
std::optional<std::string> notARegularFile(const std::filesystem::path& path);

/// Replaces the target whole: a new temporary file beside it, under a name
/// no one can foretell, written, flushed to disk, then moved over the
/// target, so that a reader never sees half a file. What failed, where
/// something did.
std::optional<std::string> replaceWhole(const std::filesystem::path& target, const std::string& text);

}  // namespace qv::cli
