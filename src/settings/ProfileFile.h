#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

/// A profile ("INI") file, read the way the Windows profile API reads it:
/// section and key names match regardless of letter case, a value is what
/// follows the first '=' with surrounding blanks removed, and a missing or
/// unreadable file, section or key yields the default.
class ProfileFile {
public:
    /// Longest value that arrives, in characters (the Windows reader's buffer
    /// holds 2048 including the terminator).
    static constexpr std::size_t maxValueLength = 2047;
    /// Installation files are a few kilobytes; anything past this is ignored
    /// so that a huge or binary file cannot stall the start.
    static constexpr std::size_t maxFileBytes = std::size_t{4} * 1024 * 1024;

    explicit ProfileFile(const std::filesystem::path& path);
    /// A profile file's bytes, read as the file's would be.
    static ProfileFile fromBytes(std::string_view bytes);

    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    /// The key's value; nothing when the file, the section or the key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;

    /// A NUL byte, which no text file holds: its line (from 1) and the key
    /// named before the line's '=' (a NUL there written \x00).
    struct NulByte {
        std::size_t line;
        std::string key;
    };
    /// The file's first NUL byte; nothing where it holds none.
    std::optional<NulByte> firstNulByte() const;

private:
    ProfileFile() = default;

    std::string text_;  // the file's text as UTF-8
};

/// Turns the bytes of a profile file into UTF-8 text: UTF-16 (either byte
/// order) and UTF-8 are recognised by their byte-order mark; without one, valid
/// UTF-8 is taken as it is and anything else as Windows-1252, the code page
/// Brazilian Windows writes.
std::string decodeProfileText(std::string_view bytes);

}  // namespace qv::settings
