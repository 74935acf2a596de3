/*
 * Finds the running program's own path, retrying with a larger buffer until it fits.
 */
#include "settings/InstallPaths.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace qv::settings {

std::filesystem::path executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A cut-off path returns the buffer's whole size: 260 of 260 means another try with 520.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace qv::settings
