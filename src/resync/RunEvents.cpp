#include "resync/RunEvents.h"

#include <cstdio>
#include <new>
#include <system_error>

namespace qv::resync {

std::string entryFailureText(const std::string& generator, const std::string& failureText)
{
    return "Erro ao atualizar Generator " + generator + "\r\r" + failureText;
}

std::string Lag::text() const
{
    if (!beyondRange) return std::to_string(exact);
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", *beyondRange);
    return digits;
}

std::string withLineBreaks(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

std::string failureWords(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return "Faltou memória a este processo (ulimit -v; numa unidade do systemd, MemoryMax=). Libere memória ou "
               "aumente o limite e rode de novo.";
    // A thread that could not be made (the watch on a server's answers) says only EAGAIN.
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure);
        system &&
        (system->code() == std::errc::resource_unavailable_try_again || system->code() == std::errc::not_enough_memory))
        return "Faltaram a este processo memória ou threads (ulimit -v e ulimit -u; numa unidade do systemd, "
               "MemoryMax= e TasksMax=). Libere memória ou aumente o limite e rode de novo.";
    return failure.what();
}

}  // namespace qv::resync
