// The data layer's handles give up exactly the one reference they own when
// they end an interface, on the client interface the program is built with:
// on Firebird 3.0's the ending call releases it, on 4.0's the handle does.
// Each object here carries two references besides the handle's, so that it
// outlives the handle's end whatever that does; releasing them must leave it
// alive, then free it. (The client library's objects tell only that, not
// their count.) And the client library's words reach the program as UTF-8.
#include "support/Database.h"
#include "db/DbError.h"
#include "db/FirebirdApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Firebird::IReferenceCounted;
namespace fb = qv::db::fb;

// Adds the two references the check releases afterwards.
template <class T>
T* withTwoMoreReferences(T* object)
{
    object->addRef();
    object->addRef();
    return object;
}

// Ends the handle's object by the given way, then releases the two extra
// references: the first must leave the object alive (the handle did not
// release twice), the second must free it (the handle kept none).
void expectOneReferenceGivenUp(IReferenceCounted* object, const std::function<void()>& end, const std::string& how)
{
    end();
    if (object->release() == 0) {
        ADD_FAILURE() << how << ": released twice";
        return;
    }
    EXPECT_EQ(object->release(), 0) << how << ": a reference leaked";
}

}  // namespace

TEST(ClientInterface, EachHandleGivesUpItsOneReferenceWhenItEnds)
{
    const qv::test::TempDir folder;
    qv::test::ScratchDatabase database(folder / "DATAGES.FDB");
    database.release();
    const std::string path = database.file().string();

    fb::ThrowingStatus status;
    const auto attach = [&](fb::Provider& provider) {
        fb::DisposablePtr<Firebird::IXpbBuilder> dpb(
            fb::master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        return withTwoMoreReferences(
            provider->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
    };

    fb::Provider provider(withTwoMoreReferences(fb::master()->getDispatcher()));
    {
        fb::Provider kept(fb::master()->getDispatcher());
        Firebird::IAttachment* raw = attach(kept);
        fb::Attachment attachment(raw);

        Firebird::ITransaction* committed = withTwoMoreReferences(attachment->startTransaction(&status, 0, nullptr));
        fb::Transaction toCommit(committed);
        expectOneReferenceGivenUp(
            committed, [&] { toCommit.finish<fb::Commit>(); }, "commit");

        Firebird::ITransaction* rolledBack = withTwoMoreReferences(attachment->startTransaction(&status, 0, nullptr));
        {
            fb::Transaction toRollBack(rolledBack);
            Firebird::IStatement* prepared = withTwoMoreReferences(
                attachment->prepare(&status, toRollBack.get(), 0, "SELECT 1 FROM RDB$DATABASE", SQL_DIALECT_V6,
                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA));
            {
                fb::Statement statement(prepared);
                Firebird::IMessageMetadata* described = withTwoMoreReferences(statement->getOutputMetadata(&status));
                {
                    fb::Metadata metadata(described);
                    Firebird::IResultSet* opened = withTwoMoreReferences(
                        statement->openCursor(&status, toRollBack.get(), nullptr, nullptr, nullptr, 0));
                    fb::ResultSet cursor(opened);
                    expectOneReferenceGivenUp(
                        opened, [&] { cursor.finish(); }, "close");
                    metadata.reset();
                }
                expectOneReferenceGivenUp(
                    prepared, [&] { statement.reset(); }, "free, as the handle ends");
                // The statement kept its own reference to its metadata until it was freed.
                expectOneReferenceGivenUp(
                    described, [] {}, "the metadata's release");
            }
            expectOneReferenceGivenUp(
                rolledBack, [&] { toRollBack.reset(); }, "rollback, as the handle ends");
        }
        expectOneReferenceGivenUp(
            raw, [&] { attachment.finish(); }, "detach");

        Firebird::IAttachment* second = attach(kept);
        {
            fb::Attachment ending(second);
            expectOneReferenceGivenUp(
                second, [&] { ending.reset(); }, "detach, as the handle ends");
        }
    }
    Firebird::IProvider* dispatcher = provider.get();
    expectOneReferenceGivenUp(
        dispatcher, [&] { provider.reset(); }, "the provider's release");
}

// The client library's words carry names and paths as they were given, in
// bytes: a byte no UTF-8 sequence explains reaches every output escaped.
TEST(ClientInterface, TheClientLibrarysWordsArriveAsUtf8)
{
    Firebird::IStatus* status = fb::master()->getStatus();
    const char path[] = "/srv/Jo\xE9o/DATAGES.FDB";
    const ISC_STATUS vector[] = {isc_arg_gds,    isc_io_error,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>("open"),
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(path),
                                 isc_arg_end};
    status->setErrors(vector);
    try {
        fb::translated([&]() -> int { throw Firebird::FbException(status); });
        ADD_FAILURE() << "no failure";
    } catch (const qv::db::DbError& failure) {
        EXPECT_NE(std::string(failure.what()).find("\"/srv/Jo\\xE9o/DATAGES.FDB\""), std::string::npos)
            << failure.what();
    }
    status->dispose();
}
