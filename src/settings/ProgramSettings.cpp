#include "settings/ProgramSettings.h"

#include "settings/InstallPaths.h"
#include "settings/PasswordFileAccess.h"
#include "settings/ProfileFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

namespace qv::settings {
namespace {

constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";

[[noreturn]] void refuse(const std::filesystem::path& passwordFile, const std::string& problem,
                         const std::string& remedy)
{
    throw PasswordFileRefused(std::string(passwordFileTags) + "O arquivo de senha \"" + pathText(passwordFile) + "\" " +
                              problem + "; a conexão não foi tentada. " + remedy);
}

// A whole number of seconds from 1 to an hour; an empty or absent key keeps the default.
int timeoutFrom(const std::filesystem::path& passwordFile, const std::string& key, const std::string& text,
                int defaultSeconds)
{
    if (text.empty()) return defaultSeconds;
    const std::optional<int> seconds = timeoutSecondsIn(text);
    if (!seconds)
        refuse(passwordFile,
               "tem " + key + "=" + text + ", que não é um número inteiro de segundos de 1 a " +
                   std::to_string(longestTimeoutSeconds),
               "Corrija " + key + " ou apague a linha para usar " + std::to_string(defaultSeconds) + " s.");
    return *seconds;
}

}  // namespace

std::optional<int> timeoutSecondsIn(const std::string& text)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > longestTimeoutSeconds)
        return std::nullopt;
    return seconds;
}

ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(passwordFile, error);
    if (!fs::exists(status)) {
        // A link whose target is gone is a mistake to say, not a file to do without.
        if (fs::is_symlink(fs::symlink_status(passwordFile, error)))
            refuse(passwordFile, "é um link para um arquivo que não existe",
                   "Refaça o link ou ponha no lugar dele o arquivo com a seção [Quelvarn].");
        return {};
    }
    // Opening a FIFO would wait for a writer forever.
    if (!fs::is_regular_file(status))
        refuse(passwordFile, "não é um arquivo comum",
               "Ponha no lugar dele um arquivo de texto com a seção [Quelvarn].");
    if (const std::optional<AccessProblem> problem = ownerOnlyProblem(passwordFile, status))
        refuse(passwordFile, problem->problem, problem->remedy);
    errno = 0;
    if (!std::ifstream(passwordFile, std::ios::binary)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unreadable";
        refuse(passwordFile, "não pôde ser lido por este usuário (" + reason + ")",
               "Dê a posse do arquivo ao usuário que executa o programa: chown USUÁRIO \"" + pathText(passwordFile) +
                   "\"");
    }
    const ProfileFile file(passwordFile);
    if (const auto nul = file.firstNulByte())
        refuse(passwordFile, nul->words(), "Salve-o de novo como texto, sem esse byte.");
    return {file.readString("Quelvarn", "DatabasePassword", ""),
            timeoutFrom(passwordFile, "ConnectTimeout", file.readString("Quelvarn", "ConnectTimeout", ""),
                        ProgramSettings::defaultConnectTimeoutSeconds),
            timeoutFrom(passwordFile, "TurnTimeout", file.readString("Quelvarn", "TurnTimeout", ""),
                        ProgramSettings::defaultTurnTimeoutSeconds),
            timeoutFrom(passwordFile, "LockTimeout", file.readString("Quelvarn", "LockTimeout", ""),
                        ProgramSettings::defaultLockTimeoutSeconds),
            timeoutFrom(passwordFile, "AnswerTimeout", file.readString("Quelvarn", "AnswerTimeout", ""),
                        ProgramSettings::defaultAnswerTimeoutSeconds)};
}

}  // namespace qv::settings
