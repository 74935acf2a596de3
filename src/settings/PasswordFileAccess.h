#pragma once

// Private to the settings: who besides its owner may read or change the
// password file, by each system's own means.

#include "settings/ProgramSettings.h"

#include <filesystem>
#include <optional>

namespace qv::settings {

/// What keeps the password file from being its owner's alone, or nothing:
/// on Linux by its owner and mode (a root-owned file shared with one of our
/// groups allowed), on Windows by its access list.
std::optional<PasswordFileRefusal> ownerOnlyProblem(const std::filesystem::path& passwordFile,
                                                    const std::filesystem::file_status& status);

}  // namespace qv::settings
