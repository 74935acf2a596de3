#pragma once

#include <string>
#include <vector>

namespace qv::cli {

/// The command-line program from its arguments (UTF-8) to its exit status,
/// on the system's own standard streams.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace qv::cli
