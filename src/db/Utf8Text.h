#pragma once

#include <string>
#include <string_view>

namespace qv::db {

/// The text with every byte that no UTF-8 sequence explains written as
/// "\xNN": what a column without a character set (NONE) may hold, or a path
/// of bytes, shown without losing a byte and without breaking an output
/// that must be UTF-8. Valid UTF-8 comes back as it is.
std::string validUtf8(std::string_view bytes);

}  // namespace qv::db
