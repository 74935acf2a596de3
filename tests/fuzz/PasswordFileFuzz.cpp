// The password file, bytes in, as the program finds it beside USUALG.ini
// (owner-only): it is either read, with its time-outs within their bounds
// and the password the profile reader finds, or refused as a password file
// for a NUL byte or a time-out it names; nothing else escapes.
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
        for (const int seconds : {settings.connectTimeoutSeconds, settings.turnTimeoutSeconds,
                                  settings.lockTimeoutSeconds, settings.answerTimeoutSeconds})
            QUELVARN_FUZZ_CHECK(seconds >= 1 && seconds <= 3600);
        QUELVARN_FUZZ_CHECK(settings.databasePassword == file.readString("Quelvarn", "DatabasePassword", ""));
    } catch (const qv::settings::PasswordFileRefused& refusal) {
        // Only a NUL byte, which no text file holds, or a time-out out of
        // bounds refuses a readable owner-only file of the running user.
        using qv::settings::PasswordFileProblem;
        const qv::settings::PasswordFileRefusal& said = refusal.refusal();
        if (const auto nul = file.firstNulByte()) {
            QUELVARN_FUZZ_CHECK(said.problem == PasswordFileProblem::nulByte);
            QUELVARN_FUZZ_CHECK(said.number == static_cast<long long>(nul->line) && said.key == nul->key);
        } else {
            QUELVARN_FUZZ_CHECK(said.problem == PasswordFileProblem::timeoutOutOfRange);
            QUELVARN_FUZZ_CHECK(file.readString("Quelvarn", said.key, "") == said.value && !said.value.empty());
        }
    }
    return 0;
}
