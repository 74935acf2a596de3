#include "cli/PluginDeadline.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qv::cli {

// Windows has no alarm: a thread of its own waits, then writes past the
// buffered output, in the line ends the rest of the output has, and ends.
void sayAndEndAfter(int seconds, const std::string& line, int status)
{
    std::thread([whole = line + "\r\n", seconds, status] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
        std::_Exit(status);
    }).detach();
}

}  // namespace qv::cli
