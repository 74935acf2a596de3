/*
 * Runs single statements through the Firebird client, committing each once its work succeeds and
 * rolling it back when an exception leaves the scope. Open has the server describe the columns,
 * asks for them back as nullable text, fetches at most one row and keeps it for FieldByName.
 * ExecSQL runs whatever SQL holds at that moment in a writing transaction and leaves the kept row
 * as it was.
 */
#include "db/Query.h"

#include "db/Connection.h"
#include "db/ConnectionSession.h"
#include "db/DbError.h"

namespace qv::db {
namespace {

using Firebird::IMessageMetadata;

using fb::numberAsTextBytes;
using fb::sqlDialect;

// Each statement in its own transaction.
enum class Access { readOnly, readWrite };

fb::Transaction startTransaction(Connection::Session& session, Access access, fb::ThrowingStatus& status)
{
    if (access == Access::readOnly)
        return fb::Transaction(
            session.attachment->startTransaction(&status, sizeof fb::readOnlyTransaction, fb::readOnlyTransaction));
    return fb::Transaction(
        session.attachment->startTransaction(&status, sizeof fb::readWriteTransaction, fb::readWriteTransaction));
}

// The described columns, each turned into a nullable VARCHAR: the server then
// converts every value to text itself.
fb::Metadata asText(IMessageMetadata* described, fb::ThrowingStatus& status)
{
    fb::MetadataBuilder builder(described->getBuilder(&status));
    const unsigned count = described->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        // The lowest bit of a type is its nullable flag. Masking it off lets nullable and NOT NULL
        // columns compare alike; the + 1 below sets it for every column.
        const unsigned type = described->getType(&status, i) & ~1u;
        const bool isText = type == SQL_TEXT || type == SQL_VARYING;
        builder->setType(&status, i, SQL_VARYING + 1);
        builder->setLength(&status, i, isText ? described->getLength(&status, i) : numberAsTextBytes);
        builder->setScale(&status, i, 0);
        if (!isText) builder->setCharSet(&status, i, 0);
    }
    return fb::Metadata(builder->getMetadata(&status));
}

std::vector<Field> decodeRow(IMessageMetadata* described, IMessageMetadata* text,
                             const unsigned char* buffer, fb::ThrowingStatus& status)
{
    std::vector<Field> row;
    const unsigned count = text->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        Field field;
        const char* alias = described->getAlias(&status, i);
        // A column without an alias goes by its field name.
        field.name = alias && *alias ? alias : described->getField(&status, i);
        field.value = fb::varyingText(text, buffer, i, status);
        row.push_back(std::move(field));
    }
    return row;
}

}  // namespace

std::string StatementText::Text() const
{
    std::string text;
    for (const auto& line : lines_) {
        // The line feed is added only once there is text before it, so empty lines at the start
        // vanish: "", "A", "B" gives A and B with one line feed between.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void Query::Open(std::string_view text)
{
    SQL.Clear();
    SQL.Add(std::string(text));
    // Cleared before the statement runs, so that after a failure FieldByName throws instead of
    // answering from the previous row.
    row_.clear();
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    const std::string sql = SQL.Text();
    fb::translatedStatement(sql, [&] {
        fb::ThrowingStatus status;
        fb::Transaction transaction = startTransaction(session, Access::readOnly, status);
        // The length 0 tells the client to take the text up to its closing NUL.
        fb::Statement statement(session.attachment->prepare(
            &status, transaction.get(), 0, sql.c_str(), sqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        fb::Metadata described(statement->getOutputMetadata(&status));
        fb::Metadata text = asText(described.get(), status);
        std::vector<unsigned char> buffer(text->getMessageLength(&status));
        fb::ResultSet cursor(statement->openCursor(&status, transaction.get(), nullptr, nullptr, text.get(), 0));
        std::vector<Field> row;
        if (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK)
            row = decodeRow(described.get(), text.get(), buffer.data(), status);
        // Ended by hand, cursor first and transaction last, because finish throws on failure where
        // the destructors would hide it; row_ is set only once the commit has succeeded.
        cursor.finish();
        statement.finish();
        transaction.finish<fb::Commit>();
        row_ = std::move(row);
    });
}

void Query::ExecSQL()
{
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    const std::string sql = SQL.Text();
    fb::translatedStatement(sql, [&] {
        fb::ThrowingStatus status;
        fb::Transaction transaction = startTransaction(session, Access::readWrite, status);
        session.attachment->execute(&status, transaction.get(), 0, sql.c_str(), sqlDialect,
                                    nullptr, nullptr, nullptr, nullptr);
        transaction.finish<fb::Commit>();
    });
}

const Field& Query::FieldByName(std::string_view name) const
{
    // Names compare exactly, case included, and the first of two equal names wins. After an Open
    // that found no row, every name ends in the throw.
    for (const auto& field : row_)
        if (field.name == name) return field;
    throw DbError(std::string(connectionTags) + "Field '" + std::string(name) + "' not found");
}

}  // namespace qv::db
