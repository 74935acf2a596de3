// The data layer's handles forget an interface once its ending call has
// succeeded, on the rule that the call released it. This holds the rule to
// the client library the tests run with, straight through its interface:
// each object carries one extra reference, which must be the last one left
// after the ending call.
#include "support/Database.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h>

namespace {

using Firebird::IReferenceCounted;

// What the extra reference's release leaves: 0 when the ending call released its own.
int releaseExtra(IReferenceCounted* object)
{
    return object->release();
}

}  // namespace

TEST(ClientInterface, EveryEndingCallReleasesTheInterface)
{
    const qv::test::TempDir folder;
    qv::test::ScratchDatabase database(folder / "DATAGES.FDB");
    database.release();

    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    Firebird::IProvider* provider = master->getDispatcher();
    Firebird::IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    const std::string path = database.file().string();
    Firebird::IAttachment* attachment =
        provider->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();

    Firebird::ITransaction* committed = attachment->startTransaction(&status, 0, nullptr);
    committed->addRef();
    committed->commit(&status);
    EXPECT_EQ(releaseExtra(committed), 0) << "commit";

    Firebird::ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
    Firebird::IStatement* statement = attachment->prepare(&status, transaction, 0, "SELECT 1 FROM RDB$DATABASE",
                                                          SQL_DIALECT_V6, 0);
    Firebird::IResultSet* cursor = statement->openCursor(&status, transaction, nullptr, nullptr, nullptr, 0);
    cursor->addRef();
    cursor->close(&status);
    EXPECT_EQ(releaseExtra(cursor), 0) << "close";
    statement->addRef();
    statement->free(&status);
    EXPECT_EQ(releaseExtra(statement), 0) << "free";
    transaction->addRef();
    transaction->rollback(&status);
    EXPECT_EQ(releaseExtra(transaction), 0) << "rollback";

    attachment->addRef();
    attachment->detach(&status);
    EXPECT_EQ(releaseExtra(attachment), 0) << "detach";
    provider->release();
    status.dispose();
}
