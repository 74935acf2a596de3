/*
 * Decodes a profile file's bytes to UTF-8 once, then answers every lookup by scanning that text
 * again from its start. Both the constructor and fromBytes end in decodeProfileText, which picks
 * the encoding. The lookups hand forEachLine a callback that returns true to go on and false to
 * stop, and keep their state in captured variables. A file that cannot be opened leaves the text
 * empty, so lookups find nothing and no error is raised.
 */
#include "settings/ProfileFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace qv::settings {
namespace {

// Puts six bits in each continuation byte and the rest in the lead byte: 0x20AC becomes E2 82 AC.
// It does not check for surrogates, so callers must replace them first.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t replacementCharacter = 0xFFFD;

std::string decodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    // Stepping by whole units drops an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        // The i + 3 bound makes sure both bytes of the second unit exist before unitAt reads them.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step skips the high one.
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form. Only this unit is replaced; the
        // next one is decoded on its own.
        if (unit >= 0xD800 && unit < 0xE000) unit = replacementCharacter;
        appendUtf8(out, unit);
    }
    return out;
}

// Length of the UTF-8 sequence starting at bytes[i], or 0 when it is not valid.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
    } else
        return 0;
    if (i + length > bytes.size()) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end. C0 AF, for example,
    // decodes to 0x2F, which is below the two-byte minimum of 0x80.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string decodeWindows1252(std::string_view bytes)
{
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes keep their value.
    static constexpr std::array<char16_t, 32> high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Byte 0x80 takes high[0], 0x20AC; bytes outside the table's range are their own code
        // points. Every byte maps to something, so this decoding cannot fail.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the text's end, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char asciiLower(char c)
{
    // Only A to Z are folded, whatever the locale, so accented letters in names must match
    // exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// A value written in matching quotes arrives without them, as on Windows.
std::string_view withoutQuotes(std::string_view value)
{
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string truncateToCharacters(std::string_view text, std::size_t maxCharacters)
{
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < maxCharacters; ++count) {
        const std::size_t length = utf8SequenceLength(text, i);
        // Steps by whole sequences so that the cut cannot split a character; an invalid byte
        // counts as one, which keeps the loop moving.
        i += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, i));
}

// Calls onLine for each line; a line ends at CR LF, LF or a lone CR.
template <class OnLine>
void forEachLine(std::string_view text, OnLine onLine)
{
    std::size_t start = 0;
    // start may equal the size: empty text, or text ending in a line end, still yields one last
    // empty line.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            onLine(text.substr(start));
            return;
        }
        if (!onLine(text.substr(start, end - start))) return;
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

// The name in a section header "[name]", or nothing for any other line.
std::optional<std::string_view> headerName(std::string_view line)
{
    if (!startsWith(line, "[")) return std::nullopt;
    const std::size_t close = line.find(']');
    // For "[BASE]" close is 5, so four characters are taken. Without a bracket the rest of the
    // line is the name; anything after the bracket is ignored.
    return trimBlanks(line.substr(1, close == std::string_view::npos ? close : close - 1));
}

}  // namespace

std::string decodeProfileText(std::string_view bytes)
{
    if (startsWith(bytes, "\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
    if (startsWith(bytes, "\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
    // Left in place, the mark would hide a '[' at the start of the first line, and that section
    // would not be found.
    if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Must come before Windows-1252, which accepts any bytes and would turn each accented UTF-8
    // letter into two or more characters.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return decodeWindows1252(bytes);
}

ProfileFile::ProfileFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // When the size cannot be told, the buffer takes the full limit; the resize below cuts it to
    // the bytes actually read.
    std::string bytes(error ? maxFileBytes : std::min<std::uintmax_t>(size, maxFileBytes), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    *this = fromBytes(bytes);
}

ProfileFile ProfileFile::fromBytes(std::string_view bytes)
{
    ProfileFile file;
    file.text_ = decodeProfileText(bytes.substr(0, maxFileBytes));
    return file;
}

std::optional<std::string> ProfileFile::find(std::string_view section, std::string_view key) const
{
    std::optional<std::string> value;
    bool inSection = false;
    forEachLine(text_, [&](std::string_view rawLine) {
        const std::string_view line = trimBlanks(rawLine);
        if (const auto header = headerName(line)) {
            // Any header switches this, so a later section of the same name is searched too.
            inSection = equalsIgnoringCase(*header, section);
            return true;
        }
        if (!inSection || startsWith(line, ";")) return true;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !equalsIgnoringCase(trimBlanks(line.substr(0, equals)), key))
            return true;
        // Blanks go before quotes, so blanks inside the quotes survive. A key with nothing after
        // '=' gives an empty string, not a missing value.
        value = truncateToCharacters(withoutQuotes(trimBlanks(line.substr(equals + 1))), maxValueLength);
        return false;
    });
    return value;
}

std::string ProfileFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    // The default stands in only for a missing key; a key written with an empty value returns
    // empty.
    return find(section, key).value_or(std::string(defaultValue));
}

bool ProfileFile::hasSection(std::string_view section) const
{
    bool found = false;
    forEachLine(text_, [&](std::string_view rawLine) {
        const auto header = headerName(trimBlanks(rawLine));
        // Overwritten on each line, yet a match survives because the scan stops there.
        found = header && equalsIgnoringCase(*header, section);
        return !found;
    });
    return found;
}

std::optional<ProfileFile::NulByte> ProfileFile::firstNulByte() const
{
    std::optional<NulByte> found;
    std::size_t line = 0;
    // Searches the decoded text, so the zero bytes that UTF-16 with a mark uses for plain letters
    // are not reported.
    forEachLine(text_, [&](std::string_view rawLine) {
        ++line;
        if (rawLine.find('\0') == std::string_view::npos) return true;
        std::string key;
        // On a line without '=', find returns npos and the whole line serves as the key.
        for (const char c : trimBlanks(rawLine.substr(0, rawLine.find('='))))
            key += c == '\0' ? "\\x00" : std::string(1, c);
        found = NulByte{line, key};
        return false;
    });
    return found;
}

}  // namespace qv::settings
