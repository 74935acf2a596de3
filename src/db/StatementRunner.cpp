#include "db/StatementRunner.h"

#include "db/Connection.h"
#include "db/ConnectionSession.h"

namespace qv::db {
namespace {

// Every column as a nullable VARCHAR: the server converts each value to text itself.
fb::Metadata textColumns(unsigned columns, fb::ThrowingStatus& status)
{
    fb::MetadataBuilder builder(fb::master()->getMetadataBuilder(&status, columns));
    for (unsigned i = 0; i < columns; ++i) {
        builder->setType(&status, i, SQL_VARYING + 1);
        builder->setLength(&status, i, fb::numberAsTextBytes);
        builder->setCharSet(&status, i, 0);
    }
    return fb::Metadata(builder->getMetadata(&status));
}

TextRow firstRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                 const std::string& statement, unsigned columns, fb::ThrowingStatus& status)
{
    fb::Metadata text = textColumns(columns, status);
    std::vector<unsigned char> buffer(text->getMessageLength(&status));
    fb::ResultSet cursor(attachment->openCursor(&status, transaction, 0, statement.c_str(), fb::sqlDialect,
                                                nullptr, nullptr, text.get(), nullptr, 0));
    TextRow row;
    if (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK)
        for (unsigned i = 0; i < columns; ++i) row.push_back(fb::varyingText(text.get(), buffer.data(), i, status));
    cursor.finish();
    return row;
}

// Started at first use and kept for the run. Each change in the writing one
// is committed (retaining the transaction) as soon as it ends: a generator's
// new value takes effect at that commit, as DDL does.
template <std::size_t Size>
Firebird::ITransaction* kept(fb::Transaction& transaction, Firebird::IAttachment* attachment,
                             const unsigned char (&parameters)[Size], fb::ThrowingStatus& status)
{
    if (!transaction) transaction = fb::Transaction(attachment->startTransaction(&status, Size, parameters));
    return transaction.get();
}

}  // namespace

struct StatementRunner::Transactions {
    fb::Transaction reading;
    fb::Transaction changing;
};

StatementRunner::StatementRunner(Connection& connection)
    : connection_(connection), transactions_(std::make_unique<Transactions>())
{
}

// The transactions go before the connection they belong to.
StatementRunner::~StatementRunner() = default;

TextRow StatementRunner::readRow(const std::string& statement, unsigned columns)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    return fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        Firebird::ITransaction* reading =
            kept(transactions_->reading, session.attachment.get(), fb::readOnlyTransaction, status);
        return firstRow(session.attachment.get(), reading, statement, columns, status);
    });
}

void StatementRunner::execute(const std::string& statement)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        Firebird::ITransaction* changing =
            kept(transactions_->changing, session.attachment.get(), fb::readWriteTransaction, status);
        session.attachment->execute(&status, changing, 0, statement.c_str(), fb::sqlDialect, nullptr, nullptr,
                                    nullptr, nullptr);
        changing->commitRetaining(&status);
    });
}

TextRow StatementRunner::executeReturningRow(const std::string& statement, unsigned columns)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    return fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        Firebird::ITransaction* changing =
            kept(transactions_->changing, session.attachment.get(), fb::readWriteTransaction, status);
        TextRow row = firstRow(session.attachment.get(), changing, statement, columns, status);
        changing->commitRetaining(&status);
        return row;
    });
}

}  // namespace qv::db
