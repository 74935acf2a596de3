#pragma once

// Private to the command line: the plugin's own deadline, -t.

#include <string>

namespace qv::cli {

/// After the seconds given, whatever the program is doing, writes the line
/// to standard output past anything still buffered, and ends the process
/// with the status given.
void sayAndEndAfter(int seconds, const std::string& line, int status);

}  // namespace qv::cli
