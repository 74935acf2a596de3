#include "db/StatementRunner.h"

#include "db/Connection.h"
#include "db/ConnectionSession.h"

#include <cstring>

namespace qv::db {
namespace {

constexpr unsigned sqlDialect = SQL_DIALECT_V6;
// Room for any number the server turns into text (a 128-bit integer has 40 digits).
constexpr unsigned columnTextBytes = 64;

const unsigned char readOnlyTransaction[] = {
    isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
// Kept open for the run; each statement in it is committed (retaining the
// transaction) as soon as it ends. A generator's new value takes effect at
// that commit, as DDL does.
const unsigned char changingTransaction[] = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};

// Every column as a nullable VARCHAR: the server converts each value to text itself.
fb::Metadata textColumns(unsigned columns, fb::ThrowingStatus& status)
{
    fb::MetadataBuilder builder(fb::master()->getMetadataBuilder(&status, columns));
    for (unsigned i = 0; i < columns; ++i) {
        builder->setType(&status, i, SQL_VARYING + 1);
        builder->setLength(&status, i, columnTextBytes);
        builder->setCharSet(&status, i, 0);
    }
    return fb::Metadata(builder->getMetadata(&status));
}

TextRow firstRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                 const std::string& statement, unsigned columns, fb::ThrowingStatus& status)
{
    fb::Metadata text = textColumns(columns, status);
    std::vector<unsigned char> buffer(text->getMessageLength(&status));
    fb::ResultSet cursor(attachment->openCursor(&status, transaction, 0, statement.c_str(), sqlDialect, nullptr,
                                                nullptr, text.get(), nullptr, 0));
    TextRow row;
    if (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK) {
        for (unsigned i = 0; i < columns; ++i) {
            if (*reinterpret_cast<const short*>(buffer.data() + text->getNullOffset(&status, i))) {
                row.emplace_back();
                continue;
            }
            const unsigned char* varying = buffer.data() + text->getOffset(&status, i);
            unsigned short length = 0;
            std::memcpy(&length, varying, sizeof length);
            row.emplace_back(std::string(reinterpret_cast<const char*>(varying + sizeof length), length));
        }
    }
    cursor.finish();
    return row;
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

Firebird::ITransaction* StatementRunner::changing(fb::ThrowingStatus& status)
{
    if (!transactions_->changing)
        transactions_->changing = fb::Transaction(connection_.session().attachment->startTransaction(
            &status, sizeof changingTransaction, changingTransaction));
    return transactions_->changing.get();
}

TextRow StatementRunner::readRow(const std::string& statement, unsigned columns)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    return fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        if (!transactions_->reading)
            transactions_->reading = fb::Transaction(
                session.attachment->startTransaction(&status, sizeof readOnlyTransaction, readOnlyTransaction));
        return firstRow(session.attachment.get(), transactions_->reading.get(), statement, columns, status);
    });
}

void StatementRunner::execute(const std::string& statement)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        Firebird::ITransaction* changing = this->changing(status);
        session.attachment->execute(&status, changing, 0, statement.c_str(), sqlDialect, nullptr, nullptr, nullptr,
                                    nullptr);
        changing->commitRetaining(&status);
    });
}

TextRow StatementRunner::executeReturningRow(const std::string& statement, unsigned columns)
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    return fb::translatedStatement(statement, [&] {
        fb::ThrowingStatus status;
        TextRow row = firstRow(session.attachment.get(), changing(status), statement, columns, status);
        transactions_->changing->commitRetaining(&status);
        return row;
    });
}

}  // namespace qv::db
