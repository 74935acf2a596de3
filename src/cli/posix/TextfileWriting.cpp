#include "cli/TextfileWriting.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::cli {
namespace {

// Writes the whole text to the open file; false with errno set where it could not.
bool writeAll(int descriptor, const std::string& text)
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t wrote = write(descriptor, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

// What stands at the target's name, where it is not a regular file: a
// planted link or node must never be written through or replaced silently.
std::optional<std::string> notARegularFile(const std::filesystem::path& path)
{
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0 || S_ISREG(found.st_mode)) return std::nullopt;
    if (S_ISLNK(found.st_mode)) return "um link simbólico";
    if (S_ISDIR(found.st_mode)) return "uma pasta";
    if (S_ISFIFO(found.st_mode)) return "um FIFO";
    if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode)) return "um dispositivo";
    return "algo que não é um arquivo comum";
}

// The temporary file is created new, under a name no one can foretell, by
// exclusive creation (which follows no link), readable by the collector;
// written, flushed to disk, then renamed over the target. What failed, where
// something did.
std::optional<std::string> replaceWhole(const std::filesystem::path& target, const std::string& text)
{
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return "não foi possível criar um arquivo temporário na pasta (" + std::string(std::strerror(errno)) +
               "); o usuário que roda o check precisa poder escrever nela";
    const bool written = fchmod(descriptor, 0644) == 0 && writeAll(descriptor, text) && fsync(descriptor) == 0;
    const int writeError = errno;
    if (close(descriptor) != 0 || !written) {
        unlink(temporary.c_str());
        return "a escrita de \"" + temporary + "\" falhou (" + std::strerror(written ? errno : writeError) + ")";
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary.c_str());
        return "não pôde tomar o lugar do anterior (" + std::string(std::strerror(renameError)) + ")";
    }
    return std::nullopt;
}

}  // namespace qv::cli
