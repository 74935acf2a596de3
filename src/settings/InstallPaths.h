#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::settings {

/// Full path the running executable was started by, a symbolic link not
/// followed.
std::filesystem::path executablePath();

/// The file of that name in the executable's own folder.
std::filesystem::path besideExecutable(std::string_view fileName);

/// Where an installation's files lie.
struct InstallFiles {
    std::filesystem::path settingsFile;  // USUALG.ini
    std::filesystem::path passwordFile;  // quelvarn.conf, beside it

    static InstallFiles forSettingsFile(const std::filesystem::path& settingsFile);
    /// Both beside the path the program was started by.
    static InstallFiles besideExecutable();
};

/// A path as UTF-8 text, for messages and for the client library.
std::string pathText(const std::filesystem::path& path);
/// The path that UTF-8 text names, whatever the system's code page.
std::filesystem::path pathFromText(std::string_view text);

}  // namespace qv::settings
