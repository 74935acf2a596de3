#include "settings/InstallPaths.h"

#include <sys/auxv.h>

namespace qv::settings {

std::filesystem::path executablePath()
{
    // The path given to execve, not its target: a link to an installed copy
    // placed in an installation's folder serves that folder. Made absolute
    // once, before anything could change the working folder.
    static const std::filesystem::path startedAs = [] {
        const auto* given = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (!given) return std::filesystem::read_symlink("/proc/self/exe");
        return std::filesystem::absolute(given);
    }();
    return startedAs;
}

}  // namespace qv::settings
