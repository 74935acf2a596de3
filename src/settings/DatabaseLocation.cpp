#include "settings/DatabaseLocation.h"

#include "settings/ProfileFile.h"

#include <system_error>

namespace qv::settings {

std::optional<DatabaseLocation> readDatabaseLocation(const InstallFiles& files)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(files.settingsFile, error)) return std::nullopt;
    const ProfileFile ini(files.settingsFile);
    return DatabaseLocation{ini.readString("BASE", "DIR", "ERRO"), ini.readString("BASE", "LOCAL", "")};
}

std::string databasePath(const DatabaseLocation& location, const InstallFiles& files)
{
    const std::string path = location.folder + "DATAGES.FDB";
    if (!location.server.empty()) return path;
    const std::filesystem::path given = std::filesystem::u8path(path);
    if (given.is_absolute()) return path;
    return pathText(files.settingsFile.parent_path() / given);
}

}  // namespace qv::settings
