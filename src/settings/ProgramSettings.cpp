/*
 * Reads the password file only after checking, in this order, that it exists, is a regular file,
 * is its owner's alone and can be opened. Each failure leaves through refuse, which throws
 * PasswordFileRefused. The values then come from a ProfileFile, and each time-out passes through
 * timeoutSecondsIn.
 */
#include "settings/ProgramSettings.h"

#include "settings/InstallPaths.h"
#include "settings/PasswordFileAccess.h"
#include "settings/ProfileFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

namespace qv::settings {
namespace {

[[noreturn]] void refuse(const std::filesystem::path& passwordFile, PasswordFileRefusal refusal)
{
    // The path is filled in here, so callers leave that member empty.
    refusal.file = pathText(passwordFile);
    throw PasswordFileRefused(std::move(refusal));
}

[[noreturn]] void refuse(const std::filesystem::path& passwordFile, PasswordFileProblem problem)
{
    PasswordFileRefusal refusal;
    refusal.problem = problem;
    refuse(passwordFile, std::move(refusal));
}

// A whole number of seconds from 1 to an hour; an empty or absent key keeps the default.
int timeoutFrom(const std::filesystem::path& passwordFile, const std::string& key, const std::string& text,
                int defaultSeconds)
{
    if (text.empty()) return defaultSeconds;
    const std::optional<int> seconds = timeoutSecondsIn(text);
    if (!seconds) refuse(passwordFile, {PasswordFileProblem::timeoutOutOfRange, {}, key, text, {}, defaultSeconds});
    return *seconds;
}

}  // namespace

std::optional<int> timeoutSecondsIn(const std::string& text)
{
    int seconds = 0;
    // from_chars takes no leading blank or plus sign. "10s" stops before the text's end and
    // "99999999999" overflows; both give nothing.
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
    // Follows links, so a link is judged by its target.
    const fs::file_status status = fs::status(passwordFile, error);
    if (!fs::exists(status)) {
        // A link whose target is gone is a mistake to say, not a file to do without.
        if (fs::is_symlink(fs::symlink_status(passwordFile, error)))
            refuse(passwordFile, PasswordFileProblem::linkToNothing);
        return {};
    }
    // Opening a FIFO would wait for a writer forever.
    if (!fs::is_regular_file(status)) refuse(passwordFile, PasswordFileProblem::notARegularFile);
    if (std::optional<PasswordFileRefusal> problem = ownerOnlyProblem(passwordFile, status))
        refuse(passwordFile, std::move(*problem));
    // Cleared so that an earlier call's error is not reported as the reason.
    errno = 0;
    // Tried here because ProfileFile treats a file it cannot open as empty, which would pass for a
    // file with no settings.
    if (!std::ifstream(passwordFile, std::ios::binary)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unreadable";
        refuse(passwordFile, {PasswordFileProblem::unreadable, {}, {}, {}, reason, 0});
    }
    const ProfileFile file(passwordFile);
    if (const auto nul = file.firstNulByte())
        refuse(passwordFile, {PasswordFileProblem::nulByte, {}, nul->key, {}, {}, static_cast<long long>(nul->line)});
    // The order must match the members of ProgramSettings. Braces evaluate left to right, so the
    // first bad time-out is the one refused.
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
