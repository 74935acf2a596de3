// The reading of a trigger's source, which whoever built the schema wrote:
// the first line names the generator, the rest is the source. Nothing inside
// a comment or a string literal may ever tie a column, and what ties a
// column is a name.
#include "FuzzCheck.h"
#include "resync/TriggerSource.h"

#include <cstdint>
#include <string>

namespace {

// Removing one "*/" can join its neighbours into another ("**//"): the search
// steps back one character after each removal.
std::string withoutAll(std::string text, const std::string& removed)
{
    for (std::size_t at = text.find(removed); at != std::string::npos; at = text.find(removed, at > 0 ? at - 1 : 0))
        text.erase(at, removed.size());
    return text;
}

std::string doubled(const std::string& text, char quote)
{
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == quote) result += quote;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string generator = input.substr(0, lineEnd);
    const std::string source = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    using qv::resync::columnAssignedFrom;

    const auto column = columnAssignedFrom(source, generator);
    QUELVARN_FUZZ_CHECK(!column || !column->empty());
    QUELVARN_FUZZ_CHECK(column == columnAssignedFrom(source, generator));
    QUELVARN_FUZZ_CHECK(!columnAssignedFrom("/*" + withoutAll(source, "*/") + "*/", generator));
    QUELVARN_FUZZ_CHECK(!columnAssignedFrom("'" + doubled(source, '\'') + "'", generator));
    return 0;
}
