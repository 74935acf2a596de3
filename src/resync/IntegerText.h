#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::resync {

/// The integer a text holds, once blanks around it are removed (a CHAR
/// column's value arrives padded): an optional minus sign and decimal digits
/// within the 64-bit range, nothing else; nothing when it holds none. Only a
/// text it accepts, without its blanks, may become part of a statement.
std::optional<std::int64_t> integerIn(const std::string& text);
/// The text without the blanks around it.
std::string withoutBlanks(const std::string& text);

}  // namespace qv::resync
