#pragma once

#include "support/Files.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

/// A TCP listener on a free loopback port that accepts every connection,
/// counts it and never answers: a server that has gone silent.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    /// "127.0.0.1/PORT", as LOCAL names a server on a port of its own.
    std::string address() const { return "127.0.0.1/" + std::to_string(port_); }
    int accepted() const { return accepted_; }

private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

/// A program's exit status and what it printed.
struct ProcessResult {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
/// Runs a shell command line, collecting its standard output and error.
ProcessResult runProcess(const std::string& commandLine);
/// A text quoted for the shell.
std::string shellQuoted(const std::string& text);

/// A program started with its output in files, so that a test can watch and signal it.
class SpawnedProcess {
public:
    /// Where the program's standard output goes.
    enum class Output {
        file,        // a file, read back by out()
        closedPipe,  // a pipe whose reader is gone before the program starts
    };
    explicit SpawnedProcess(const std::vector<std::string>& argv, Output output = Output::file);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    void signal(int number) const;
    /// Waits for the exit; the status (128 + signal when killed), or -1 when
    /// the program outlives the bound.
    int waitAtMost(std::chrono::milliseconds bound);
    std::string out() const;
    std::string err() const;

private:
    TempDir folder_;
    pid_t pid_ = -1;
};

}  // namespace qv::test
