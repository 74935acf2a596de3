#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace qv::settings {

/// The longest time-out any setting or option takes, in seconds.
inline constexpr int longestTimeoutSeconds = 3600;
/// A time-out as settings and options write it: a whole number of seconds
/// from 1 to longestTimeoutSeconds, digits alone; nothing for any other text.
std::optional<int> timeoutSecondsIn(const std::string& text);

/// What the program's own file, quelvarn.conf, section "Quelvarn", holds.
struct ProgramSettings {
    static constexpr int defaultConnectTimeoutSeconds = 10;
    static constexpr int defaultTurnTimeoutSeconds = 60;
    static constexpr int defaultLockTimeoutSeconds = 10;
    static constexpr int defaultAnswerTimeoutSeconds = 120;

    /// Key DatabasePassword; empty when absent. Never listed, printed or shown.
    std::string databasePassword;
    /// Key ConnectTimeout: whole seconds from 1 to 3600; the default when absent or empty.
    int connectTimeoutSeconds = defaultConnectTimeoutSeconds;
    /// Key TurnTimeout: how long a run that changes generators waits for an
    /// earlier one to end, whole seconds from 1 to 3600.
    int turnTimeoutSeconds = defaultTurnTimeoutSeconds;
    /// Key LockTimeout: how long a change waits for a lock another attachment
    /// holds (an uncommitted insert, a change to the table) before its entry
    /// fails, whole seconds from 1 to 3600.
    int lockTimeoutSeconds = defaultLockTimeoutSeconds;
    /// Key AnswerTimeout: how long a server may take to answer one statement
    /// before it is given up as gone, whole seconds from 1 to 3600.
    int answerTimeoutSeconds = defaultAnswerTimeoutSeconds;
};

/// Why the password file may not be used.
enum class PasswordFileProblem {
    linkToNothing,
    notARegularFile,
    othersOwnIt,        // number: the owner's user id
    othersMayWrite,     //
    othersMayRead,      //
    permissionsUnread,  // its access list could not be read: who else may read it is not known
    unreadable,         // reason: the system's words
    nulByte,            // number: the line, from 1; key: the key named before the line's '='
    timeoutOutOfRange,  // key, value as written; number: the key's default seconds
};

/// The password file's refusal, with the values its words name.
struct PasswordFileRefusal {
    PasswordFileProblem problem = PasswordFileProblem::notARegularFile;
    std::string file;  // the file's path, as the system spells it
    std::string key;
    std::string value;
    std::string reason;
    long long number = 0;
};

/// The password file may not be used; no connection was attempted.
class PasswordFileRefused : public std::runtime_error {
public:
    explicit PasswordFileRefused(PasswordFileRefusal refusal)
        : std::runtime_error("password file refused: " + refusal.file), refusal_(std::move(refusal))
    {
    }
    const PasswordFileRefusal& refusal() const noexcept { return refusal_; }

private:
    PasswordFileRefusal refusal_;
};

/// Reads the password file. A missing file gives no password and the default
/// time-out. Throws PasswordFileRefused, before any connection is tried, when
/// the file may be read by anyone but its owner, is not a regular file, is a
/// link to nothing, cannot be read, or holds a time-out out
/// of range.
ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile);

}  // namespace qv::settings
