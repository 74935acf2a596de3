/*
 * Support shared by the tests: scratch folders that vanish with their object, whole-file reading
 * and writing, settings taken from environment variables, and polling with a time limit. Linking
 * it in also registers a GoogleTest environment that holds the client library until the last test
 * is over.
 */
#include "support/Files.h"

#include "db/ClientLibrary.h"

#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace fs = std::filesystem;

namespace {

// Each test program ends the client library after its last test, as the
// programs do before they end.
class ClientLibraryEnd final : public testing::Environment {
public:
    void TearDown() override { library_.reset(); }

private:
    std::optional<db::ClientLibrary> library_{std::in_place};
};

// Initialised before main, so it is registered before the tests run. GoogleTest takes ownership of
// the pointer and deletes it.
[[maybe_unused]] testing::Environment* const clientLibraryEnd = testing::AddGlobalTestEnvironment(new ClientLibraryEnd);

}  // namespace

TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("quelvarn-test-" + std::to_string(random()));
        // False means the name is already taken, so another number is tried; other failures throw.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // Building a string from a null pointer is undefined, so an unset variable reads as empty.
    return value ? value : "";
}

}  // namespace

std::string testServer()
{
    return environment("QUELVARN_TEST_FB_SERVER");
}
std::string testServerPassword()
{
    return environment("QUELVARN_TEST_FB_PASSWORD");
}
fs::path firebirdRoot()
{
    return environment("QUELVARN_TEST_FB_ROOT");
}
bool serverRequired()
{
    return environment("QUELVARN_TEST_REQUIRE_SERVER") == "1";
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // Checked only after the condition has failed, so even a bound of zero tests it once, and
        // a slow condition can overrun the bound.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that cannot be opened gives an empty string, just as an empty file does.
    return bytes.str();
}

}  // namespace qv::test
