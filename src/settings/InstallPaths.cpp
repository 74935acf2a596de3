/*
 * Locates the installation's two files from the path the program was started by, and converts
 * paths to and from UTF-8. executablePath gives the starting point, besideExecutable swaps its
 * last part for a file name, and InstallFiles puts the password file in the settings file's
 * folder.
 */
#include "settings/InstallPaths.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <vector>
#else
#include <sys/auxv.h>
#endif

namespace qv::settings {

std::filesystem::path executablePath()
{
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A length equal to the buffer's size means the path was cut off, so the buffer doubles
        // and the call is repeated: 260, 520, 1040.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
#else
    // The path given to execve, not its target: a link to an installed copy
    // placed in an installation's folder serves that folder. Made absolute
    // once, before anything could change the working folder.
    static const std::filesystem::path startedAs = [] {
        const auto* given = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        // getauxval gives 0 when the entry is absent; the kernel's link to the running file then
        // serves.
        if (!given) return std::filesystem::read_symlink("/proc/self/exe");
        return std::filesystem::absolute(given);
    }();
    return startedAs;
#endif
}

std::filesystem::path besideExecutable(std::string_view fileName)
{
    return executablePath().parent_path() / std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
}

InstallFiles InstallFiles::forSettingsFile(const std::filesystem::path& settingsFile)
{
    const std::filesystem::path absolute = std::filesystem::absolute(settingsFile);
    return {absolute, absolute.parent_path() / "quelvarn.conf"};
}

InstallFiles InstallFiles::besideExecutable()
{
    // The qualifier is needed: without it the name would find this member, which takes no
    // argument.
    return forSettingsFile(settings::besideExecutable("USUALG.ini"));
}

std::string pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path pathFromText(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace qv::settings
