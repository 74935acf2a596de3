/*
 * Words a run's failures and lags, and sorts caught exceptions into Failure values by their
 * dynamic type. entryFailureText parts its message with bare carriage returns, which
 * withLineBreaks turns into newlines.
 */
#include "resync/RunEvents.h"

#include <cstdio>
#include <new>

namespace qv::resync {

std::string entryFailureText(const std::string& generator, const std::string& failureText)
{
    return "Erro ao atualizar Generator " + generator + "\r\r" + failureText;
}

std::string Lag::text() const
{
    if (!beyondRange) return std::to_string(exact);
    // The largest double has 309 digits before the point, so sign and terminator fit too.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", *beyondRange);
    return digits;
}

std::string withLineBreaks(std::string text)
{
    // Pairs go first, or each would become two newlines: "a\r\nb\rc" gives "a\nb\nc".
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

Failure failureOf(const std::exception& caught)
{
    if (dynamic_cast<const std::bad_alloc*>(&caught)) return {OutOfMemory{}, {}};
    if (const auto* refused = dynamic_cast<const ValueRefused*>(&caught)) return {refused->refusal(), {}};
    if (const auto* refused = dynamic_cast<const settings::PasswordFileRefused*>(&caught))
        return {refused->refusal(), {}};
    if (const auto* unusable = dynamic_cast<const db::ClientLibraryUnusable*>(&caught))
        return {unusable->failure(), {}};
    // A DbError without advice falls through and keeps only its text.
    if (const auto* failed = dynamic_cast<const db::DbError*>(&caught); failed && failed->advice())
        return {*failed->advice(), caught.what()};
    return {std::monostate{}, caught.what()};
}

}  // namespace qv::resync
