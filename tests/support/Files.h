#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::test {

/// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes);

/// The loopback server the test command started ("127.0.0.1/PORT"), or empty.
std::string testServer();
/// SYSDBA's password on that server.
std::string testServerPassword();

/// The Firebird package's root that the test command names (QUELVARN_TEST_FB_ROOT), or empty.
std::filesystem::path firebirdRoot();
/// Whether the test command says it started a server (QUELVARN_TEST_REQUIRE_SERVER).
bool serverRequired();

/// Without a server: fails the calling test under the test command, which
/// always starts one; skips it where none was meant to be (plain ctest).
#define QUELVARN_REQUIRE_SERVER()                                                                                      \
    do {                                                                                                               \
        if (::qv::test::testServer().empty()) {                                                                        \
            if (::qv::test::serverRequired()) FAIL() << "the test command's server is missing";                        \
            GTEST_SKIP() << "no Firebird server given (QUELVARN_TEST_FB_SERVER)";                                      \
        }                                                                                                              \
    } while (false)

/// Waits until the condition holds; false after the bound.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20));

/// The whole of a file's bytes; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);

}  // namespace qv::test
