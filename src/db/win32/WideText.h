#pragma once

#include <string>
#include <string_view>

namespace qv::db {

/// Windows' UTF-16 (an argument, a path, a folder) as the UTF-8 the program
/// speaks throughout.
std::string utf8FromWide(std::wstring_view text);
/// The program's UTF-8 as the UTF-16 Windows' calls take.
std::wstring wideFromUtf8(std::string_view text);

}  // namespace qv::db
