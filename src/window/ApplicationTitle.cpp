/*
 * Cuts a title out of an executable's file name and recases it.
 */
#include "window/ApplicationTitle.h"

namespace qv::window {

std::u16string applicationTitle(std::u16string_view executableFileName,
                                const std::function<std::u16string(std::u16string_view)>& lowerCase)
{
    const std::u16string_view stem = executableFileName.substr(0, executableFileName.find(u'.'));
    // Empty for ".exe"; substr(1) below would throw on an empty stem.
    if (stem.empty()) return {};
    return std::u16string(stem.substr(0, 1)) + lowerCase(stem.substr(1));
}

}  // namespace qv::window
