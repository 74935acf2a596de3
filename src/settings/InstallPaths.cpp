/*
 * Builds an installation's file paths from the executable's folder or a settings file, and
 * converts paths to and from UTF-8.
 */
#include "settings/InstallPaths.h"

namespace qv::settings {

std::filesystem::path besideExecutable(std::string_view fileName)
{
    return executablePath().parent_path() / std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
}

InstallFiles InstallFiles::forSettingsFile(const std::filesystem::path& settingsFile)
{
    // Without this a bare file name would have an empty parent_path().
    const std::filesystem::path absolute = std::filesystem::absolute(settingsFile);
    return {absolute, absolute.parent_path() / "quelvarn.conf"};
}

InstallFiles InstallFiles::besideExecutable()
{
    // Qualified because the member of the same name hides the free function here.
    return forSettingsFile(settings::besideExecutable("USUALG.ini"));
}

std::string pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path pathFromText(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace qv::settings
