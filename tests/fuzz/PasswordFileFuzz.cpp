// The password file, bytes in, as the program finds it beside USUALG.ini
// (owner-only): it is either read, with a time-out within its bounds and the
// password the profile reader finds, or refused as a password file; nothing
// else escapes.
#include "FuzzCheck.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& scratchFile()
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quelvarn-fuzz-" + std::to_string(getpid()) + ".conf");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    fs::permissions(scratchFile(), fs::perms::owner_read | fs::perms::owner_write);
    const auto file = qv::settings::ProfileFile::fromBytes(bytes);
    try {
        const qv::settings::ProgramSettings settings = qv::settings::readProgramSettings(scratchFile());
        QUELVARN_FUZZ_CHECK(settings.connectTimeoutSeconds >= 1 && settings.connectTimeoutSeconds <= 3600);
        QUELVARN_FUZZ_CHECK(settings.databasePassword == file.readString("Quelvarn", "DatabasePassword", ""));
    } catch (const qv::settings::PasswordFileRefused& refusal) {
        // Only a time-out out of bounds refuses a readable owner-only file.
        QUELVARN_FUZZ_CHECK(!file.readString("Quelvarn", "ConnectTimeout", "").empty());
        QUELVARN_FUZZ_CHECK(std::string(refusal.what()).find("ConnectTimeout=") != std::string::npos);
    }
    return 0;
}
