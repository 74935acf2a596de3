// The check that guards the setting statement: it takes exactly the decimal
// integers within the 64-bit range, blanks around them allowed (a CHAR key
// arrives padded), and reads them right.
#include "FuzzCheck.h"
#include "resync/IntegerText.h"

#include <cstdint>
#include <string>

namespace {

// The reference: an optional minus sign and digits, compared digit by digit
// with the range's ends, without any library's parsing.
bool isDecimalWithinRange(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::string core = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool negative = core[0] == '-';
    std::string digits = core.substr(negative ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = qv::resync::integerIn(text);
    QUELVARN_FUZZ_CHECK(value.has_value() == isDecimalWithinRange(text));
    if (value) {
        const std::string trimmed = qv::resync::withoutBlanks(text);
        QUELVARN_FUZZ_CHECK(trimmed.find_first_not_of("-0123456789") == std::string::npos);
        std::string canonical = std::to_string(*value);
        // Leading zeros (and "-0") are the only other spelling taken.
        std::string spelled = trimmed;
        const bool negative = spelled[0] == '-';
        std::string digits = spelled.substr(negative ? 1 : 0);
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        spelled = (negative && digits != "0" ? "-" : "") + digits;
        QUELVARN_FUZZ_CHECK(spelled == canonical);
    }
    return 0;
}
