#pragma once

#include <filesystem>
#include <string_view>

namespace qv::settings {

/// Full path the running executable was started by, a symbolic link not
/// followed.
std::filesystem::path executablePath();

/// The file of that name in the executable's own folder.
std::filesystem::path besideExecutable(std::string_view fileName);

}  // namespace qv::settings
