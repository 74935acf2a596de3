/*
 * Reads the database password from a settings file, giving an empty string when there is no file
 * and, outside Windows, throwing DbError before the contents are read if group or others may read
 * them.
 */
#include "db/DatabasePassword.h"

#include "db/DbError.h"
#include "settings/ProfileFile.h"

namespace qv::db {

std::string pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string readDatabasePassword(const std::filesystem::path& passwordFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(passwordFile, error);
    if (error || !fs::exists(status)) return {};
#ifndef _WIN32
    // Either bit alone is enough to refuse: mode 0640 has group_read and throws, 0600 has neither
    // and goes on to the read.
    const auto readableByOthers = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readableByOthers) != fs::perms::none) {
        const std::string path = pathText(passwordFile);
        throw DbError(std::string(passwordFileTags) + "O arquivo de senha \"" + path +
                      "\" pode ser lido por outros usuários; a conexão não foi tentada. "
                      "Deixe-o legível só pelo dono: chmod 600 \"" + path + "\"");
    }
#endif
    return settings::ProfileFile(passwordFile).ReadString("Quelvarn", "DatabasePassword", "");
}

}  // namespace qv::db
