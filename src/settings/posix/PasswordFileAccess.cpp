#include "settings/PasswordFileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace qv::settings {
namespace {

bool isOneOfOurGroups(gid_t group)
{
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int read = getgroups(count, groups.data());
    return read > 0 && std::find(groups.begin(), groups.begin() + read, group) != groups.begin() + read;
}

PasswordFileRefusal refusalFor(PasswordFileProblem problem, long long number = 0)
{
    PasswordFileRefusal refusal;
    refusal.problem = problem;
    refusal.number = number;
    return refusal;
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

}  // namespace

std::optional<PasswordFileRefusal> ownerOnlyProblem(const std::filesystem::path& passwordFile,
                                                    const std::filesystem::file_status& status)
{
    namespace fs = std::filesystem;
    // As ssh does with a key: whoever owns the file chooses the password and the bounds of this run.
    if (const std::optional<uid_t> owner = foreignOwner(passwordFile))
        return refusalFor(PasswordFileProblem::othersOwnIt, *owner);
    // Writing is said first: a group that may write it is the fault, even where the group may read it.
    const auto writableByOthers = fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & writableByOthers) != fs::perms::none)
        return refusalFor(PasswordFileProblem::othersMayWrite);
    const auto readableByOthers = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readableByOthers) != fs::perms::none && !sharedWithOurGroup(passwordFile))
        return refusalFor(PasswordFileProblem::othersMayRead);
    return std::nullopt;
}

}  // namespace qv::settings
