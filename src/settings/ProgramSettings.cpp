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
#else
#include <windows.h>

#include <aclapi.h>

#include <memory>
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
int timeoutFrom(const std::filesystem::path& passwordFile, const std::string& key, const std::string& text,
                int defaultSeconds)
{
    if (text.empty()) return defaultSeconds;
    const std::optional<int> seconds = timeoutSecondsIn(text);
    if (!seconds)
        refuse(passwordFile,
               "tem " + key + "=" + text + ", que não é um número inteiro de segundos de 1 a " +
                   std::to_string(longestTimeoutSeconds),
               "Corrija " + key + " ou apague a linha para usar " + std::to_string(defaultSeconds) + " s.");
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
// The owner of a file that is neither this user's nor root's.
std::optional<uid_t> foreignOwner(const std::filesystem::path& passwordFile)
{
    struct stat facts {};
    if (::stat(passwordFile.c_str(), &facts) != 0) return std::nullopt;
    if (facts.st_uid == geteuid() || facts.st_uid == 0) return std::nullopt;
    return facts.st_uid;
}
#else
// What the groups that every user of the machine belongs to (Everyone,
// Users, Authenticated Users) may do with the file, by the entries of its
// access list that grant them something; a file with no access list (FAT)
// lets anyone do anything. A deny entry is not weighed: such a file is
// refused all the same, and its owner is told the plain form.
struct SharedAccess {
    bool read = false;
    bool write = false;
};

bool isEveryonesGroup(PSID sid)
{
    for (const WELL_KNOWN_SID_TYPE group : {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        if (CreateWellKnownSid(group, nullptr, known, &size) && EqualSid(sid, known)) return true;
    }
    return false;
}

std::optional<SharedAccess> sharedAccessOf(const std::filesystem::path& passwordFile)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(passwordFile.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, LocalFree);
    if (!list) return SharedAccess{true, true};
    SharedAccess shared;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!isEveryonesGroup(reinterpret_cast<PSID>(&allowed->SidStart))) continue;
        const ACCESS_MASK mask = allowed->Mask;
        shared.read = shared.read || (mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) != 0;
        shared.write =
            shared.write ||
            (mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER)) != 0;
    }
    return shared;
}

// The fix, as the command that leaves the file to its owner, and to the
// accounts a scheduled task runs as (SYSTEM) and that administer the machine.
std::string ownersOnlyRemedy(const std::filesystem::path& passwordFile, const std::string& what)
{
    return "Deixe-o " + what + " só pelo dono: icacls \"" + pathText(passwordFile) +
           "\" /inheritance:r /remove *S-1-1-0 *S-1-5-32-545 *S-1-5-11 /grant:r \"%USERNAME%:F\" *S-1-5-18:F "
           "*S-1-5-32-544:F";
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
    // As ssh does with a key: whoever owns the file chooses the password and the bounds of this run.
    if (const std::optional<uid_t> owner = foreignOwner(passwordFile))
        refuse(passwordFile, "pertence a outro usuário (UID " + std::to_string(*owner) + ")",
               "Dê a posse do arquivo ao usuário que executa o programa, ou ao root: chown USUÁRIO \"" +
                   pathText(passwordFile) + "\"");
    // Writing is said first: a group that may write it is the fault, even where the group may read it.
    const auto writableByOthers = fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & writableByOthers) != fs::perms::none)
        refuse(passwordFile, "pode ser alterado por outros usuários", ownersOnlyRemedy(passwordFile, "gravável"));
    const auto readableByOthers = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readableByOthers) != fs::perms::none && !sharedWithOurGroup(passwordFile))
        refuse(passwordFile, "pode ser lido por outros usuários", ownersOnlyRemedy(passwordFile, "legível"));
#else
    const std::optional<SharedAccess> shared = sharedAccessOf(passwordFile);
    if (!shared)
        refuse(passwordFile, "não teve suas permissões lidas, e assim não se sabe quem mais pode lê-lo",
               ownersOnlyRemedy(passwordFile, "legível"));
    if (shared->read)
        refuse(passwordFile, "pode ser lido por outros usuários", ownersOnlyRemedy(passwordFile, "legível"));
    if (shared->write)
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
            timeoutFrom(passwordFile, "ConnectTimeout", file.readString("Quelvarn", "ConnectTimeout", ""),
                        ProgramSettings::defaultConnectTimeoutSeconds),
            timeoutFrom(passwordFile, "TurnTimeout", file.readString("Quelvarn", "TurnTimeout", ""),
                        ProgramSettings::defaultTurnTimeoutSeconds),
            timeoutFrom(passwordFile, "LockTimeout", file.readString("Quelvarn", "LockTimeout", ""),
                        ProgramSettings::defaultLockTimeoutSeconds),
            timeoutFrom(passwordFile, "AnswerTimeout", file.readString("Quelvarn", "AnswerTimeout", ""),
                        ProgramSettings::defaultAnswerTimeoutSeconds)};
}

}  // namespace qv::settings
