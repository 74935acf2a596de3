#include "cli/CommandLine.h"
#include "db/ClientLibrary.h"
#include "db/Utf8Text.h"
#include "resync/StopSignals.h"

#include <csignal>
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

int run(const std::vector<std::string>& arguments)
{
#ifdef SIGHUP
    qv::resync::installStopSignals({SIGINT, SIGTERM, SIGHUP});  // before the first attachment
#else
    qv::resync::installStopSignals({SIGINT, SIGTERM});
#endif
#ifdef SIGPIPE
    // A reader that goes away (| head) must not end a run midway: the write
    // fails instead, the run finishes its database work, and the status says so.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const qv::db::ClientLibrary clientLibrary;
    try {
        return qv::cli::runCommandLine(arguments, std::cout, std::cerr, isatty(fileno(stdout)) != 0);
    } catch (const std::exception& failure) {
        std::cerr << "quelvarn-cli: falha inesperada: " << failure.what() << "\n";
        return qv::cli::startFailed;
    }
}

#ifdef _WIN32
// A console shows the UTF-8 the program writes as such while it runs, then
// gets its own code page back; a pipe or a file takes the bytes as they are.
class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP())
    {
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console()
    {
        if (previous_ != 0) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;
};
#endif

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[])
{
    const Utf8Console console;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(qv::db::utf8FromWide(argv[i]));  // Windows gives UTF-16
    return run(arguments);
}
#else
int main(int argc, char* argv[])
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
