#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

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

/// The password file may not be used; no connection was attempted.
class PasswordFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads the password file. A missing file gives no password and the default
/// time-out. Throws PasswordFileRefused, before any connection is tried, when
/// the file may be read by anyone but its owner, is not a regular file, is a
/// link to nothing, cannot be read, or holds a time-out out
/// of range.
ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile);

}  // namespace qv::settings
