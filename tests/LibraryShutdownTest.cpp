// Alone in its program: after the client library has shut down, nothing in
// this process can use it again.
#include "support/Database.h"
#include "db/Connection.h"
#include "db/StatementRunner.h"

#include <gtest/gtest.h>

#include <ibase.h>

TEST(LibraryShutdown, HandlesLetGoOfWhatTheLibraryFreed)
{
    const qv::test::TempDir folder;
    qv::test::ScratchDatabase database(folder / "DATAGES.FDB");
    auto connection = std::make_unique<qv::db::Connection>();
    connection->open(qv::test::embeddedSettings(database.file()));
    // A kept transaction stays open across the shutdown.
    auto runner = std::make_unique<qv::db::StatementRunner>(*connection, qv::db::Transactions::keptForRun);
    runner->readRow("SELECT 1 AS V FROM RDB$DATABASE");
    database.release();

    ASSERT_EQ(fb_shutdown(0, fb_shutrsn_app_stopped), 0);
    // Releasing what the library has shut down must neither crash nor throw.
    EXPECT_NO_THROW({
        runner.reset();
        connection.reset();
    });
    std::error_code ignored;
    std::filesystem::remove(database.file(), ignored);
}
