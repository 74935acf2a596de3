// Each file's version data as Explorer's properties show it: one line per
// file, "NAME: FileVersion DESCRIPTION", or "NAME: none" where it has none.
// Usage: version_reader FILE...
#include "db/win32/WideText.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Strings are filed under a language and code page, so the file's first translation pair is looked
// up before the named string; empty when either lookup fails.
std::wstring stringValue(const std::vector<unsigned char>& data, const wchar_t* name)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    // VerQueryValueW points into data's own block: nothing to free, and data must outlive these
    // pointers. The returned wstring is a copy.
    Translation* translations = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation))
        return {};
    wchar_t path[128];
    // Four hex digits each, zero-padded: language 0x0409 with code page 0x04B0 asks for
    // \StringFileInfo\040904b0\FileVersion.
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &size) || size == 0) return {};
    return value;
}

}  // namespace

int wmain(int argc, wchar_t* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = qv::db::utf8FromWide(argv[i]);
        const DWORD size = GetFileVersionInfoSizeW(argv[i], nullptr);
        std::vector<unsigned char> data(size);
        // Size 0 stops here before data is read; a failed read is also printed as none.
        if (size == 0 || !GetFileVersionInfoW(argv[i], 0, size, data.data())) {
            std::printf("%s: none\n", name.c_str());
            continue;
        }
        // A missing string leaves its place blank, and the line is still printed.
        std::printf("%s: %s %s\n", name.c_str(), qv::db::utf8FromWide(stringValue(data, L"FileVersion")).c_str(),
                    qv::db::utf8FromWide(stringValue(data, L"FileDescription")).c_str());
    }
    return 0;
}
