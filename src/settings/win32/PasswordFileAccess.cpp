#include "settings/PasswordFileAccess.h"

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

PasswordFileRefusal refusalFor(PasswordFileProblem problem)
{
    PasswordFileRefusal refusal;
    refusal.problem = problem;
    return refusal;
}

}  // namespace

std::optional<PasswordFileRefusal> ownerOnlyProblem(const std::filesystem::path& passwordFile,
                                                    const std::filesystem::file_status&)
{
    const std::optional<SharedAccess> shared = sharedAccessOf(passwordFile);
    if (!shared) return refusalFor(PasswordFileProblem::permissionsUnread);
    if (shared->read) return refusalFor(PasswordFileProblem::othersMayRead);
    if (shared->write) return refusalFor(PasswordFileProblem::othersMayWrite);
    return std::nullopt;
}

}  // namespace qv::settings
