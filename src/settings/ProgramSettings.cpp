#include "settings/ProgramSettings.h"

#include "settings/InstallPaths.h"
#include "settings/ProfileFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace qv::settings {
namespace {

constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";
constexpr int longestConnectTimeoutSeconds = 3600;

[[noreturn]] void refuse(const std::filesystem::path& passwordFile, const std::string& problem,
                         const std::string& remedy)
{
    throw PasswordFileRefused(std::string(passwordFileTags) + "O arquivo de senha \"" + pathText(passwordFile) +
                              "\" " + problem + "; a conexão não foi tentada. " + remedy);
}

int connectTimeoutFrom(const std::string& text)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > longestConnectTimeoutSeconds)
        return ProgramSettings::defaultConnectTimeoutSeconds;
    return seconds;
}

}  // namespace

ProgramSettings readProgramSettings(const std::filesystem::path& passwordFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(passwordFile, error);
    if (!fs::exists(status)) return {};
    // Opening a FIFO would wait for a writer forever.
    if (!fs::is_regular_file(status))
        refuse(passwordFile, "não é um arquivo comum",
               "Ponha no lugar dele um arquivo de texto com a seção [Quelvarn].");
#ifndef _WIN32
    const auto readableByOthers = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readableByOthers) != fs::perms::none)
        refuse(passwordFile, "pode ser lido por outros usuários",
               "Deixe-o legível só pelo dono: chmod 600 \"" + pathText(passwordFile) + "\"");
#endif
    errno = 0;
    if (!std::ifstream(passwordFile, std::ios::binary)) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "unreadable";
        refuse(passwordFile, "não pôde ser lido por este usuário (" + reason + ")",
               "Dê a posse do arquivo ao usuário que executa o programa: chown USUÁRIO \"" + pathText(passwordFile) +
                   "\"");
    }
    const ProfileFile file(passwordFile);
    return {file.readString("Quelvarn", "DatabasePassword", ""),
            connectTimeoutFrom(file.readString("Quelvarn", "ConnectTimeout", ""))};
}

}  // namespace qv::settings
