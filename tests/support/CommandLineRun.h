#pragma once

// The one place the tests run the command line: in this process, or as the
// real program where what a user meets through the process (signals, exit
// status, output) is under test.

#include "support/Installation.h"
#include "support/Processes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

/// Runs the command line in this process with the arguments, as the program would.
ProcessResult runCommandLine(const std::vector<std::string>& arguments);
/// The same, with the installation's USUALG.ini given by --ini first.
ProcessResult runCommandLineOn(const SampleInstallation& installation, std::vector<std::string> arguments = {});

/// The real program's path.
std::filesystem::path cliProgram();
/// The real program's path, quoted for the shell, to start a command line
/// with runProcess.
std::string cliCommand();
/// The installation's USUALG.ini, quoted for the shell.
std::string iniOf(const SampleInstallation& installation);
/// The real program on the installation (--ini first), the arguments as the
/// shell splits them; the installation's own attachment is released first,
/// so that the embedded engine lets the program open the database.
ProcessResult runCli(SampleInstallation& installation, const std::string& arguments);
/// The real program and its arguments, to start with SpawnedProcess.
std::vector<std::string> cliArguments(std::vector<std::string> arguments);

}  // namespace qv::test
