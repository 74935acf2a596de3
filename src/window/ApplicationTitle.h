#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv::window {

/// The application's title as Windows derives it from the executable's file
/// name: the name up to its first full stop, every letter after the first in
/// lower case, by the case mapping of the window's platform, given.
std::u16string applicationTitle(std::u16string_view executableFileName,
                                const std::function<std::u16string(std::u16string_view)>& lowerCase);

}  // namespace qv::window
