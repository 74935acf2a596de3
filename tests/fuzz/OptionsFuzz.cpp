// The command line's options, arguments split at NUL bytes: no exception,
// and whatever is taken obeys the one rule.
#include "FuzzCheck.h"
#include "cli/Options.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const auto parsed = qv::cli::parseOptions(arguments);
    if (const auto* wrong = std::get_if<qv::cli::UsageError>(&parsed)) {
        QUELVARN_FUZZ_CHECK(!wrong->message.empty());
        return 0;
    }
    const qv::cli::Options& options = std::get<qv::cli::Options>(parsed);
    QUELVARN_FUZZ_CHECK(!options.ini || !options.ini->empty());
    QUELVARN_FUZZ_CHECK(!options.prometheus || !options.prometheus->empty());
    QUELVARN_FUZZ_CHECK(!options.prometheus || options.mode == qv::cli::Mode::check);
    // The output, chosen or the mode's own, is one the table gives that mode.
    const qv::cli::OutputRule& output = options.output();
    QUELVARN_FUZZ_CHECK(std::find(output.modes.begin(), output.modes.end(), options.mode) != output.modes.end());
    // An output chosen by its option, in a mode the table gives it, and no other output's option taken.
    int outputOptions = 0;
    for (const qv::cli::OutputRule& rule : qv::cli::outputRules()) {
        if (!rule.option) continue;  // chosen by the mode
        const bool given = std::find(arguments.begin(), arguments.end(), rule.option) != arguments.end();
        outputOptions += given;
        QUELVARN_FUZZ_CHECK(given == (options.outputOption == &rule));
        if (given)
            QUELVARN_FUZZ_CHECK(std::find(rule.modes.begin(), rule.modes.end(), options.mode) != rule.modes.end());
    }
    QUELVARN_FUZZ_CHECK(outputOptions <= 1);
    int modes = 0;
    for (const std::string& argument : arguments)
        modes += argument == "--dry-run" || argument == "--check" || argument == "--sql";
    QUELVARN_FUZZ_CHECK(modes <= 1);
    return 0;
}
