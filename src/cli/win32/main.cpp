/*
 * Hands the arguments after the program's name to runProgram as UTF-8, returning its status.
 */
#include "cli/Program.h"
#include "db/win32/WideText.h"

int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(qv::db::utf8FromWide(argv[i]));  // Windows gives UTF-16
    return qv::cli::runProgram(arguments);
}
