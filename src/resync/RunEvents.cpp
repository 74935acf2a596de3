#include "resync/RunEvents.h"

namespace qv::resync {

std::string entryFailureText(const std::string& generator, const std::string& failureText)
{
    return "Erro ao atualizar Generator " + generator + "\r\r" + failureText;
}

std::string withLineBreaks(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

}  // namespace qv::resync
