/*
 * Gives tests real peers and child processes to work against: a loopback listener served by its
 * own thread, a blocking run through the shell, and a directly spawned program that can be
 * signalled while it runs. Child output goes through files in temporary folders, apart from the
 * standard output that runProcess reads from its pipe. Killed programs are reported as 128 plus
 * the signal number in both ways of running.
 */
#include "support/Processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace qv::test {
namespace fs = std::filesystem;

SilentListener::SilentListener()
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind lets the system pick a free one; getsockname then
    // writes the chosen port back into address.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on the loopback address");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        std::vector<int> held;  // open until the listener goes, so the peer waits
        for (;;) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) break;
            ++accepted_;
            held.push_back(connection);
        }
        for (const int connection : held) ::close(connection);
    });
}

SilentListener::~SilentListener()
{
    ::shutdown(socket_, SHUT_RDWR);
    // The shutdown makes the blocked accept fail, which ends the loop. Closing only after the join
    // keeps the descriptor number from being reused while the thread may still call accept on it.
    thread_.join();
    ::close(socket_);
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProcessResult runProcess(const std::string& commandLine)
{
    const TempDir scratch;
    const fs::path errFile = scratch / "stderr";
    FILE* pipe = popen((commandLine + " 2>" + shellQuoted(errFile.string())).c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + commandLine);
    std::string out;
    char buffer[4096];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, read);
    const int status = pclose(pipe);
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, out, fileBytes(errFile)};
}

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, Output output)
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int readerGone[2] = {-1, -1};
    // Closing the read end before the spawn means the program's first write to standard output
    // already meets a broken pipe, with no race against a reader going away.
    if (output == Output::closedPipe) {
        if (pipe(readerGone) != 0) throw std::runtime_error("cannot make a pipe");
        ::close(readerGone[0]);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (output == Output::closedPipe)
        posix_spawn_file_actions_adddup2(&files, readerGone[1], 1);
    else
        posix_spawn_file_actions_addopen(&files, 1, (folder_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn does not search PATH, so the first argument must be a path to the program, and
    // argv must not be empty.
    const int failed = posix_spawn(&pid_, arguments.front(), &files, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (readerGone[1] >= 0) ::close(readerGone[1]);
    if (failed) throw std::runtime_error("cannot start " + argv.front());
}

SpawnedProcess::~SpawnedProcess()
{
    // A pid still held here has not been reaped, so it cannot have passed to another process;
    // waitpid then leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void SpawnedProcess::signal(int number) const
{
    kill(pid_, number);
}

int SpawnedProcess::waitAtMost(std::chrono::milliseconds bound)
{
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the program runs. On a timeout pid_ is kept, so a later
    // wait or the destructor can still deal with the program.
    if (!waitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, bound)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SpawnedProcess::out() const
{
    return fileBytes(folder_ / "out");
}

std::string SpawnedProcess::err() const
{
    return fileBytes(folder_ / "err");
}

}  // namespace qv::test
