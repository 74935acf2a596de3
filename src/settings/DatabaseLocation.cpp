/*
 * Finds out from the settings file where the database lies and turns that into a path to open. The
 * file is read once into a DatabaseSettings, which carries what is missing beside whatever could
 * be read, so a caller must look at missing before using the location. Whether the server is empty
 * decides how databasePath treats a relative path.
 */
#include "settings/DatabaseLocation.h"

#include <system_error>

namespace qv::settings {
namespace {

bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool isIpv6Character(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

template <class Allowed>
bool allOf(std::string_view text, Allowed allowed)
{
    for (const char c : text)
        if (!allowed(c)) return false;
    // Empty text never passes, so a host followed by a bare slash is refused.
    return !text.empty();
}

}  // namespace

DatabaseSettings readDatabaseSettings(const InstallFiles& files)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(files.settingsFile, error)) return {MissingSetting::file, {}, std::nullopt};
    const ProfileFile ini(files.settingsFile);
    DatabaseSettings read{MissingSetting::none,
                          {ini.readString("BASE", "DIR", "ERRO"), ini.readString("BASE", "LOCAL", "")},
                          ini.firstNulByte()};
    // The section is asked for first: without it the key is absent too, and the lack would be told
    // as the key's.
    if (!ini.hasSection("BASE"))
        read.missing = MissingSetting::section;
    else if (!ini.find("BASE", "DIR"))
        read.missing = MissingSetting::folderKey;
    return read;
}

bool isServerAddress(std::string_view text)
{
    std::string_view host = text;
    std::string_view port;
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        host = text.substr(0, slash);
        port = text.substr(slash + 1);
        if (!allOf(port, isHostCharacter)) return false;
    }
    // Brackets around nothing fall through to the host check, which refuses them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return allOf(host.substr(1, host.size() - 2), isIpv6Character);
    return allOf(host, isHostCharacter);
}

std::string databasePath(const DatabaseLocation& location, const InstallFiles& files)
{
    std::string path = location.folder + "DATAGES.FDB";
    if (!location.server.empty()) return path;
    const std::filesystem::path given = pathFromText(path);
    if (given.is_absolute()) return path;
    return pathText(files.settingsFile.parent_path() / given);
}

}  // namespace qv::settings
