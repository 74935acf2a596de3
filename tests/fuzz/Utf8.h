#pragma once

#include <cstddef>
#include <string_view>

namespace qv::fuzz {

/// Characters in valid UTF-8, or -1 where the text is not valid UTF-8
/// (overlong forms, surrogates and code points past U+10FFFF included).
inline long utf8Characters(std::string_view text)
{
    long characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return -1;
        unsigned long code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) return -1;
            code = code << 6 | (next & 0x3F);
        }
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return -1;
        i += length;
    }
    return characters;
}

}  // namespace qv::fuzz
