/*
 * Makes any bytes well-formed UTF-8: validUtf8 walks them from the front, copying each sequence
 * that sequenceLength accepts and writing each byte that starts none as an escape.
 */
#include "db/Utf8Text.h"

#include <cstdint>

namespace qv::db {
namespace {

// The length of the well-formed UTF-8 sequence at the start of the bytes, or
// 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t sequenceLength(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto continues = [&](std::size_t i, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
        // The bounds test comes first, so a sequence cut off by the end of the input gives 0 and
        // nothing past the end is read.
        return i < bytes.size() && byte(i) >= low && byte(i) <= high;
    };
    const std::uint8_t first = byte(0);
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return continues(1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        // E0 80 would be overlong and ED A0 would begin a surrogate, so these two lead bytes
        // narrow the range of the second byte.
        const std::uint8_t low = first == 0xE0 ? 0xA0 : 0x80;
        const std::uint8_t high = first == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const std::uint8_t low = first == 0xF0 ? 0x90 : 0x80;
        const std::uint8_t high = first == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string validUtf8(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length > 0) {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // Only one byte is consumed, so a valid character right after a bad byte survives: E9 41
        // becomes \xE9 followed by A.
        const auto byte = static_cast<std::uint8_t>(bytes.front());
        text += "\\x";
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
        bytes.remove_prefix(1);
    }
    return text;
}

}  // namespace qv::db
