#include "settings/PasswordFileAccess.h"

#include "settings/InstallPaths.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace qv::settings {
namespace {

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

}  // namespace

std::optional<AccessProblem> ownerOnlyProblem(const std::filesystem::path& passwordFile,
                                              const std::filesystem::file_status&)
{
    const std::optional<SharedAccess> shared = sharedAccessOf(passwordFile);
    if (!shared)
        return AccessProblem{"não teve suas permissões lidas, e assim não se sabe quem mais pode lê-lo",
                             ownersOnlyRemedy(passwordFile, "legível")};
    if (shared->read)
        return AccessProblem{"pode ser lido por outros usuários", ownersOnlyRemedy(passwordFile, "legível")};
    if (shared->write)
        return AccessProblem{"pode ser alterado por outros usuários", ownersOnlyRemedy(passwordFile, "gravável")};
    return std::nullopt;
}

}  // namespace qv::settings
