// The reading of a trigger's or a procedure's source, which whoever built the
// schema wrote: the first line names the trigger's table, the rest is the
// source. Nothing inside a comment or a string literal of any form may ever
// be read as a draw, and a draw is stored only in columns with names.
#include "FuzzCheck.h"
#include "ties/TriggerSource.h"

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
    const std::string table = input.substr(0, lineEnd);
    const std::string source = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    // The first line names the trigger's table; its NEW row is written.
    const auto drawsIn = [&](const std::string& text) {
        return qv::ties::readSource(text, {table, !table.empty(), {}}).draws;
    };

    const auto draws = drawsIn(source);
    for (const qv::ties::Draw& draw : draws) {
        QUELVARN_FUZZ_CHECK(!draw.generator.empty());
        for (const qv::ties::DrawnInto& into : draw.columns)
            QUELVARN_FUZZ_CHECK(!into.table.empty() && !into.column.empty());
    }
    QUELVARN_FUZZ_CHECK(draws == drawsIn(source));
    QUELVARN_FUZZ_CHECK(drawsIn("/*" + withoutAll(source, "*/") + "*/").empty());
    QUELVARN_FUZZ_CHECK(drawsIn("'" + doubled(source, '\'') + "'").empty());
    QUELVARN_FUZZ_CHECK(drawsIn("q'{" + withoutAll(source, "}'") + "}'").empty());
    return 0;
}
