/*
 * Gives tests two ways into the command line: a direct call, whose status and two captured streams
 * become a ProcessResult, and the built program, whose path comes from QUELVARN_CLI. Paths bound
 * for a shell line are quoted here, while those handed over as argument vectors stay raw.
 */
#include "support/CommandLineRun.h"

#include "cli/CommandLine.h"

#include <sstream>

namespace qv::test {

ProcessResult runCommandLine(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCommandLine(arguments, out, err, false);
    return {status, out.str(), err.str()};
}

ProcessResult runCommandLineOn(const SampleInstallation& installation, std::vector<std::string> arguments)
{
    // Goes in at the front, ahead of the caller's arguments; no shell splits this vector, so the
    // path is not quoted.
    arguments.insert(arguments.begin(), {"--ini", (installation.folder / "USUALG.ini").string()});
    return runCommandLine(arguments);
}

ProcessResult runCli(SampleInstallation& installation, const std::string& arguments)
{
    installation.database.release();
    return runProcess(cliCommand() + " --ini " + iniOf(installation) + " " + arguments);
}

std::filesystem::path cliProgram()
{
    return QUELVARN_CLI;
}

std::string cliCommand()
{
    return shellQuoted(QUELVARN_CLI);
}

std::string iniOf(const SampleInstallation& installation)
{
    return shellQuoted((installation.folder / "USUALG.ini").string());
}

std::vector<std::string> cliArguments(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), QUELVARN_CLI);
    return arguments;
}

}  // namespace qv::test
