#pragma once

#include <filesystem>
#include <string_view>

namespace qv::settings {

/// Full path of the running executable, with links resolved.
std::filesystem::path executablePath();

/// The file of that name in the executable's own folder.
std::filesystem::path besideExecutable(std::string_view fileName);

}  // namespace qv::settings
