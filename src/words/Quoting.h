#pragma once

// Private to the words: a path or a name as the messages set it apart.

#include <string>

namespace qv::words {

inline std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace qv::words
