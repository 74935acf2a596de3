// Alone in its program: once the client library has ended, nothing in this
// process can use it again.
#include "support/Database.h"
#include "db/ClientLibrary.h"
#include "db/Connection.h"
#include "db/StatementRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace {

// The program's own thread and, at times, one of the client library's,
// blocked and idle until the process ends.
constexpr std::ptrdiff_t threadsLeftIdle = 2;

std::ptrdiff_t threadsOfThisProcess()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

}  // namespace

// Left running into the process's end, the library's threads are stopped by
// its destructors while the process is already being taken apart.
TEST(ClientLibrary, EndsItsOwnThreadsBeforeTheProgramEnds)
{
    const qv::test::TempDir folder;
    {
        const qv::test::ScratchDatabase database(folder / "DATAGES.FDB");
        qv::db::Connection connection;
        connection.open(qv::test::embeddedSettings(database.file()));
        qv::db::StatementRunner(connection, qv::db::Transactions::perStatement)
            .readRow("SELECT 1 AS V FROM RDB$DATABASE");
    }
    ASSERT_GT(threadsOfThisProcess(), threadsLeftIdle) << "the engine keeps threads of its own once used";

    {
        const qv::db::ClientLibrary library;
    }
    EXPECT_LE(threadsOfThisProcess(), threadsLeftIdle);
}
