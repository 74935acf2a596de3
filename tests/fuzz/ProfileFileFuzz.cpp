// The profile reader, bytes in: every decoding (UTF-16 either way after its
// byte-order mark, UTF-8, Windows-1252) gives valid UTF-8, and a
// value that arrives is one line, never longer than its cap.
#include "FuzzCheck.h"
#include "Utf8.h"
#include "settings/ProfileFile.h"

#include <cstdint>
#include <string_view>

using qv::settings::ProfileFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QUELVARN_FUZZ_CHECK(qv::fuzz::utf8Characters(qv::settings::decodeProfileText(bytes)) >= 0);
    const ProfileFile file = ProfileFile::fromBytes(bytes);
    for (const auto& [section, key] : {std::pair{"BASE", "DIR"},
                                       {"BASE", "LOCAL"},
                                       {"base", "dir"},
                                       {"Quelvarn", "DatabasePassword"},
                                       {"Quelvarn", "ConnectTimeout"}}) {
        const auto value = file.find(section, key);
        if (!value) {
            QUELVARN_FUZZ_CHECK(file.readString(section, key, "ERRO") == "ERRO");
            continue;
        }
        const long characters = qv::fuzz::utf8Characters(*value);
        QUELVARN_FUZZ_CHECK(characters >= 0);
        QUELVARN_FUZZ_CHECK(characters <= static_cast<long>(ProfileFile::maxValueLength));
        QUELVARN_FUZZ_CHECK(value->find_first_of("\r\n") == std::string::npos);
        QUELVARN_FUZZ_CHECK(file.readString(section, key, "ERRO") == *value);
        QUELVARN_FUZZ_CHECK(file.hasSection(section));
    }
    return 0;
}
