/*
 * Passes the arguments after the program name to runProgram.
 */
#include "cli/Program.h"

int main(int argc, char* argv[])
{
    return qv::cli::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
