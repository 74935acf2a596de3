// The table of USUALG.ini cases the Linux tests hold the profile reader to,
// run on Windows (under wine): the program's reader must give each case's
// DIR and LOCAL there too, and Windows' own reader (GetPrivateProfileStringW,
// with the same 2048-character buffer) the same, but where a case says why
// the two part.
// Usage: profile_reader FOLDER   (a folder to write the cases' files in)
#include "db/win32/WideText.h"
#include "settings/ProfileFile.h"
#include "support/ProfileCases.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string windowsReads(const std::filesystem::path& file, const wchar_t* key, const wchar_t* fallback)
{
    wchar_t value[2048] = L"";
    GetPrivateProfileStringW(L"BASE", key, fallback, value, 2048, file.wstring().c_str());
    return qv::db::utf8FromWide(value);
}

// Where Windows' reader parts from the program's, and why the program's way
// is kept.
const std::map<std::string, const char*> parting = {
    {"UTF-8 without BOM",
     "Windows reads a file without a mark in its ANSI code page; the program takes valid UTF-8 as UTF-8, as "
     "editors on Linux write it"},
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) return 64;
    const std::filesystem::path folder = argv[1];
    int failures = 0;
    for (const qv::test::ProfileCase& c : qv::test::profileCases()) {
        const std::filesystem::path file = folder / "USUALG.ini";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        const qv::settings::ProfileFile ini(file);
        const std::string dir = ini.readString("BASE", "DIR", "ERRO");
        const std::string local = ini.readString("BASE", "LOCAL", "");
        if (dir != c.expectedDir || local != c.expectedLocal) {
            std::printf("FAIL: %s: the program's reader gives DIR \"%s\", LOCAL \"%s\"\n", c.name,
                        dir.substr(0, 80).c_str(), local.substr(0, 80).c_str());
            ++failures;
        }
        const std::string windowsDir = windowsReads(file, L"DIR", L"ERRO");
        const std::string windowsLocal = windowsReads(file, L"LOCAL", L"");
        const bool same = windowsDir == dir && windowsLocal == local;
        const auto parts = parting.find(c.name);
        if (parts != parting.end()) {
            std::printf("%s: %s (%s)\n", c.name,
                        same ? "now the same as Windows' reader" : "parts from Windows' reader", parts->second);
        } else if (!same) {
            std::printf("FAIL: %s: Windows' reader gives DIR \"%s\", LOCAL \"%s\"\n", c.name,
                        windowsDir.substr(0, 80).c_str(), windowsLocal.substr(0, 80).c_str());
            ++failures;
        } else {
            std::printf("%s: as Windows' reader\n", c.name);
        }
    }
    return failures == 0 ? 0 : 1;
}
