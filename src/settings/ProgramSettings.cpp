#include "settings/ProgramSettings.h"

#include "settings/InstallPaths.h"
#include "settings/ProfileFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace qv::settings {
namespace {

constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";

[[noreturn]] void refuse(const std::filesystem::path& passwordFile, const std::string& problem,
                         const std::string& remedy)
{
    throw PasswordFileRefused(std::string(passwordFileTags) + "O arquivo de senha \"" + pathText(passwordFile) + "\" " +
                              problem + "; a conexão não foi tentada. " + remedy);
}

// A whole number of seconds from 1 to an hour; an empty or absent key keeps the default.
int connectTimeoutFrom(const std::filesystem::path& passwordFile, const std::string& text)
{
    if (text.empty()) return ProgramSettings::defaultConnectTimeoutSeconds;
    const std::optional<int> seconds = timeoutSecondsIn(text);
    if (!seconds)
        refuse(passwordFile,
               "tem ConnectTimeout=" + text + ", que não é um número inteiro de segundos de 1 a " +
                   std::to_string(longestTimeoutSeconds),
               "Corrija ConnectTimeout ou apague a linha para usar " +
                   std::to_string(ProgramSettings::defaultConnectTimeoutSeconds) + " s.");
    return *seconds;
}

#ifndef _WIN32
bool isOneOfOurGroups(gid_t group)
{
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int read = getgroups(count, groups.data());
    return read > 0 && std::find(groups.begin(), groups.begin() + read, group) != groups.begin() + read;
}

// The two forms a password file may take, said as the fix for one that
// others may read or write (what: legível, gravável).
std::string ownersOnlyRemedy(const std::filesystem::path& passwordFile, const std::string& what)
{
    return "Deixe-o " + what + " só pelo dono (chmod 600 \"" + pathText(passwordFile) +
           "\") ou, para os usuários de um grupo, do root e legível só pelo grupo: chown root:GRUPO \"" +
           pathText(passwordFile) + "\"; chmod 640 \"" + pathText(passwordFile) + "\"";
}

// A file that several service users share through a group, as a key file is
// shared in PostgreSQL: owned by root, which alone may write it, readable by
// its group (0640), by none else, and that group is one of ours.
bool sharedWithOurGroup(const std::filesystem::path& passwordFile)
{
    struct stat facts {};
    if (::stat(passwordFile.c_str(), &facts) != 0) return false;
    const mode_t mode = facts.st_mode;
    return facts.st_uid == 0 && (mode & S_IRWXO) == 0 && (mode & S_IRWXG) == S_IRGRP && isOneOfOurGroups(facts.st_gid);
}
#endif

}  // namespace

std::optional<int> timeoutSecondsIn(const std::string& text)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > longestTimeoutSeconds)
        return std::nullopt;
    return seconds;
}

ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(passwordFile, error);
    if (!fs::exists(status)) {
        // A link whose target is gone is a mistake to say, not a file to do without.
        if (fs::is_symlink(fs::symlink_status(passwordFile, error)))
            refuse(passwordFile, "é um link para um arquivo que não existe",
                   "Refaça o link ou ponha no lugar dele o arquivo com a seção [Quelvarn].");
        return {};
    }
    // Opening a FIFO would wait for a writer forever.
    if (!fs::is_regular_file(status))
        refuse(passwordFile, "não é um arquivo comum",
               "Ponha no lugar dele um arquivo de texto com a seção [Quelvarn].");
#ifndef _WIN32
    const auto readableByOthers = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readableByOthers) != fs::perms::none && !sharedWithOurGroup(passwordFile))
        refuse(passwordFile, "pode ser lido por outros usuários", ownersOnlyRemedy(passwordFile, "legível"));
    const auto writableByOthers = fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & writableByOthers) != fs::perms::none)
        refuse(passwordFile, "pode ser alterado por outros usuários", ownersOnlyRemedy(passwordFile, "gravável"));
#endif
    errno = 0;
    if (!std::ifstream(passwordFile, std::ios::binary)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unreadable";
        refuse(passwordFile, "não pôde ser lido por este usuário (" + reason + ")",
               "Dê a posse do arquivo ao usuário que executa o programa: chown USUÁRIO \"" + pathText(passwordFile) +
                   "\"");
    }
    const ProfileFile file(passwordFile);
    if (const auto nul = file.firstNulByte())
        refuse(passwordFile, nul->words(), "Salve-o de novo como texto, sem esse byte.");
    return {file.readString("Quelvarn", "DatabasePassword", ""),
            connectTimeoutFrom(passwordFile, file.readString("Quelvarn", "ConnectTimeout", ""))};
}

}  // namespace qv::settings
