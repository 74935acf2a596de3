#include "cli/TextfileWriting.h"

#include "settings/InstallPaths.h"

#include <windows.h>

#include <cwchar>
#include <random>

namespace qv::cli {
namespace {

std::string systemWords(DWORD error)
{
    return "erro " + std::to_string(error) + " do Windows";
}

// A name no one can foretell, from the system's own random source (which
// std::random_device draws on with mingw-w64).
std::wstring unforeseeableSuffix()
{
    std::random_device random;
    wchar_t text[32];
    swprintf(text, sizeof text / sizeof *text, L"%08x%08x", random(), random());
    return text;
}

}  // namespace

// What stands at the target's name, where it is not a plain file: a planted
// link or folder must never be written through or replaced silently.
std::optional<std::string> notARegularFile(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "um link simbólico";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "uma pasta";
    return std::nullopt;
}

// The temporary file is created new (CREATE_NEW fails on any name already
// there, a planted link included) under a name no one can foretell; written,
// flushed to disk, then moved over the target. What failed, where something
// did.
std::optional<std::string> replaceWhole(const std::filesystem::path& target, const std::string& text)
{
    const std::filesystem::path temporary =
        target.parent_path() / (L"." + target.filename().wstring() + L"." + unforeseeableSuffix() + L".tmp");
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "não foi possível criar um arquivo temporário na pasta (" + systemWords(GetLastError()) +
               "); o usuário que roda o check precisa poder escrever nela";
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        DWORD wrote = 0;
        written =
            WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    written = written && FlushFileBuffers(handle);
    const DWORD writeError = GetLastError();
    if (!CloseHandle(handle) || !written) {
        DeleteFileW(temporary.c_str());
        return "a escrita de \"" + settings::pathText(temporary) + "\" falhou (" +
               systemWords(written ? GetLastError() : writeError) + ")";
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileW(temporary.c_str());
        return "não pôde tomar o lugar do anterior (" + systemWords(moveError) + ")";
    }
    return std::nullopt;
}

}  // namespace qv::cli
