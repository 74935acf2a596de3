#pragma once

// Private to the settings: who besides its owner may read or change the
// password file, by each system's own means.

#include <filesystem>
#include <optional>
#include <string>

namespace qv::settings {

/// Why the file is refused, and the command that fixes it.
struct AccessProblem {
    std::string problem;
    std::string remedy;
};

/// What keeps the password file from being its owner's alone, or nothing:
/// on Linux by its owner and mode (a root-owned file shared with one of our
/// groups allowed), on Windows by its access list.
std::optional<AccessProblem> ownerOnlyProblem(const std::filesystem::path& passwordFile,
                                              const std::filesystem::file_status& status);

}  // namespace qv::settings
