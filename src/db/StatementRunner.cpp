/*
 * Sends SQL text to Firebird and hands the result back as rows of named values. The runner's
 * public methods wrap their client calls in a lambda and pass it to run or runAlone, which supply
 * the transaction, commit changes and turn failures into a DbError naming the statement. For
 * queries the lambda reaches rowsOf, which prepares the statement, has asRead choose a simpler
 * message layout, fetches into one buffer and lets decodeRow copy each row out. Rows therefore own
 * their data and outlive cursor, statement and transaction. Kept transactions are shared by
 * successive calls on one runner.
 */
#include "db/StatementRunner.h"

#include "db/Connection.h"
#include "db/ConnectionSession.h"
#include "db/DbError.h"
#include "db/Utf8Text.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <iterator>
#include <span>
#include <system_error>

namespace qv::db {
namespace {

using Firebird::IMessageMetadata;

fb::Transaction start(Firebird::IAttachment* attachment, std::span<const unsigned char> parameters,
                      fb::ThrowingStatus& status)
{
    return fb::Transaction(
        attachment->startTransaction(&status, static_cast<unsigned>(parameters.size()), parameters.data()));
}

fb::Transaction start(Firebird::IAttachment* attachment, bool changes, int lockTimeoutSeconds,
                      fb::ThrowingStatus& status)
{
    if (!changes) return start(attachment, fb::readOnlyTransaction, status);
    // The vector built here is a temporary that the span only points into; it lives until this
    // full expression ends, so the inner call must finish using the bytes before returning, as it
    // does.
    return start(attachment, fb::readWriteTransaction(lockTimeoutSeconds), status);
}

// Firebird 4's INT128 (NUMERIC and DECIMAL of 19 to 38 digits among it),
// known by its number to a client of any version.
constexpr unsigned int128Type = 32752;

bool isExactInteger(IMessageMetadata* described, unsigned index, fb::ThrowingStatus& status)
{
    // Firebird marks a nullable column by setting the lowest bit of its type number, so the bit is
    // cleared before comparing. Without that, a nullable BIGINT would not be recognised.
    const unsigned type = described->getType(&status, index) & ~1u;
    // Scale is zero or a negative power of ten: a NUMERIC(9,2) is stored as an integer with scale
    // -2, fails this test and is read as text, which keeps its decimal point.
    return (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && described->getScale(&status, index) == 0;
}

bool isDoublePrecision(IMessageMetadata* described, unsigned index, fb::ThrowingStatus& status)
{
    return (described->getType(&status, index) & ~1u) == SQL_DOUBLE;
}

bool isBlob(IMessageMetadata* described, unsigned index, fb::ThrowingStatus& status)
{
    return (described->getType(&status, index) & ~1u) == SQL_BLOB;
}

// The described columns as the program reads them: each exact integer as a
// nullable BIGINT, a DOUBLE PRECISION (what dialect 1 stores NUMERIC(15,0)
// as) as it is, a blob by its id, read whole as the row is decoded, anything
// else as a nullable VARCHAR that the server fills with its own text for the
// value. Text keeps its length and character set; anything else gets room
// for any number as text.
fb::Metadata asRead(IMessageMetadata* described, fb::ThrowingStatus& status)
{
    // The builder starts from the described columns, so whatever is not set below, such as the
    // character set of a text column, stays as described.
    fb::MetadataBuilder builder(described->getBuilder(&status));
    const unsigned count = described->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        if (isExactInteger(described, i, status)) {
            // Adding 1 declares the column nullable even where the server says it is not. The
            // decoders read the null indicator first for each column, and this lets them treat all
            // columns alike.
            builder->setType(&status, i, SQL_INT64 + 1);
            builder->setLength(&status, i, sizeof(std::int64_t));
            continue;
        }
        if (isDoublePrecision(described, i, status)) {
            builder->setType(&status, i, SQL_DOUBLE + 1);
            builder->setLength(&status, i, sizeof(double));
            builder->setScale(&status, i, 0);
            continue;
        }
        if (isBlob(described, i, status)) {
            // Only the type changes: the message carries the blob's id, not its contents, which
            // blobBytes fetches later.
            builder->setType(&status, i, SQL_BLOB + 1);
            continue;
        }
        const unsigned type = described->getType(&status, i) & ~1u;
        const bool isText = type == SQL_TEXT || type == SQL_VARYING;
        builder->setType(&status, i, SQL_VARYING + 1);
        // The length is in bytes and leaves out the two-byte count that precedes a VARCHAR's data;
        // varyingText reads that count first.
        builder->setLength(&status, i, isText ? described->getLength(&status, i) : fb::numberAsTextBytes);
        builder->setScale(&status, i, 0);
        if (!isText) builder->setCharSet(&status, i, 0);
    }
    return fb::Metadata(builder->getMetadata(&status));
}

bool isWideInteger(IMessageMetadata* described, unsigned index, fb::ThrowingStatus& status)
{
    return (described->getType(&status, index) & ~1u) == int128Type && described->getScale(&status, index) == 0;
}

// A wide integer arrives as the server's text: the integer it is where it
// fits in 64 bits, the text otherwise.
Column::Value wideInteger(std::string text)
{
    // Parsing must succeed and use up the whole text. "42" becomes the integer 42;
    // "9223372036854775808", one above the largest 64-bit integer, is out of range and stays text,
    // so no digit is lost.
    std::int64_t value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (!text.empty() && error == std::errc() && end == last) return value;
    return text;
}

// A DOUBLE PRECISION that holds a whole number within 64 bits is that
// integer, exactly; any other is written as the shortest text that reads back
// as it, so that a refusal shows it.
Column::Value wholeNumberOrText(double value)
{
    // The upper bound is 2^63 itself, excluded, because the largest 64-bit integer, 2^63 - 1, has
    // no exact double. The lower bound, -2^63, is exact and fits, so it is included.
    constexpr double twoTo63 = 9223372036854775808.0;
    // The range test must come before the cast, which is undefined for a value outside the target
    // type. NaN fails the first comparison and infinity the range, so both end up as text; 7.0
    // gives the integer 7 and 2.5 the text "2.5".
    if (std::trunc(value) == value && value >= -twoTo63 && value < twoTo63) return static_cast<std::int64_t>(value);
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // conversion's error code needs no look.
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, written.ptr);
}

// A blob's bytes, whole, however many segments it takes; nothing for NULL.
// A text blob arrives in the character set the statement gives it.
std::optional<std::string> blobBytes(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                                     IMessageMetadata* read, const unsigned char* buffer, unsigned index,
                                     fb::ThrowingStatus& status)
{
    if (*reinterpret_cast<const short*>(buffer + read->getNullOffset(&status, index))) return std::nullopt;
    ISC_QUAD id;
    std::memcpy(&id, buffer + read->getOffset(&status, index), sizeof id);
    // A blob id has meaning only within a database and a transaction that can see it, so the blob
    // is opened in the same transaction that fetched the row.
    fb::Blob blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    std::string bytes;
    char segment[32768];
    for (;;) {
        unsigned length = 0;
        // A segment longer than the buffer comes in pieces: 40000 bytes arrive as 32768 with
        // RESULT_SEGMENT, then 7232 with RESULT_OK. Both results carry data to append. Errors are
        // thrown through the status, so leaving the loop means the blob has ended.
        const int result = blob->getSegment(&status, sizeof segment, segment, &length);
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT) break;
        bytes.append(segment, length);
    }
    // Closing here lets a failure be thrown; the handle's destructor, which covers the paths left
    // by an exception, would swallow it.
    blob.finish();
    return bytes;
}

// Takes two descriptions of the same columns in the same order: described supplies names and the
// server's own types, read supplies the types and offsets actually present in the buffer. Mixing
// them up would read values from wrong offsets.
Row decodeRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, IMessageMetadata* described,
              IMessageMetadata* read, const unsigned char* buffer, fb::ThrowingStatus& status)
{
    std::vector<Column> columns;
    const unsigned count = read->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        const char* alias = described->getAlias(&status, i);
        // An expression without an alias may have an empty one, hence the test of its first
        // character. The value starts as monostate, and each branch below assigns it only when the
        // column is not NULL.
        Column column{alias && *alias ? alias : described->getField(&status, i), {}};
        if ((read->getType(&status, i) & ~1u) == SQL_INT64) {
            if (const auto integer = fb::bigint(read, buffer, i, status)) column.value = *integer;
        } else if ((read->getType(&status, i) & ~1u) == SQL_DOUBLE) {
            if (const auto value = fb::doublePrecision(read, buffer, i, status))
                column.value = wholeNumberOrText(*value);
        } else if (isBlob(read, i, status)) {
            if (auto bytes = blobBytes(attachment, transaction, read, buffer, i, status))
                column.value = validUtf8(*bytes);
        } else if (auto text = fb::varyingText(read, buffer, i, status)) {
            // The question goes to described because in read an INT128 has already become a
            // VARCHAR like any other text.
            column.value = isWideInteger(described, i, status) ? wideInteger(std::move(*text)) : validUtf8(*text);
        }
        columns.push_back(std::move(column));
    }
    return Row(std::move(columns));
}

// The statement's rows, in the given transaction: all of them, or the first only.
std::vector<Row> rowsOf(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const std::string& sql,
                        bool firstOnly, fb::ThrowingStatus& status)
{
    // The handles are declared in order of dependence, so that an exception destroys the cursor
    // before the statement it came from. Prefetching the metadata brings the column descriptions
    // along with the prepare.
    fb::Statement statement(attachment->prepare(&status, transaction, 0, sql.c_str(), fb::sqlDialect,
                                                Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    fb::Metadata described(statement->getOutputMetadata(&status));
    fb::Metadata read = asRead(described.get(), status);
    // One buffer serves all rows: each fetch overwrites it, which is harmless because decodeRow
    // has copied the previous row by then.
    std::vector<unsigned char> buffer(read->getMessageLength(&status));
    // Passing the altered layout makes Firebird convert each value to the types asRead chose.
    fb::ResultSet cursor(statement->openCursor(&status, transaction, nullptr, nullptr, read.get(), 0));
    std::vector<Row> rows;
    // The row count is tested before fetching, so with firstOnly no second fetch is made once a
    // row is held. A result without rows leaves the vector empty.
    while ((!firstOnly || rows.empty()) && cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK)
        rows.push_back(decodeRow(attachment, transaction, described.get(), read.get(), buffer.data(), status));
    // Both are ended before the caller commits, cursor first, and a failure in either is thrown
    // instead of being dropped by a destructor.
    cursor.finish();
    statement.finish();
    return rows;
}

Row firstRow(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const std::string& sql,
             fb::ThrowingStatus& status)
{
    std::vector<Row> rows = rowsOf(attachment, transaction, sql, true, status);
    // No row gives a Row without columns, which its empty() reports.
    return rows.empty() ? Row() : std::move(rows.front());
}

// The calls of one statement, whose failure names it: what ran is then known
// wherever the failure is told.
template <class Calls>
auto namingStatement(const std::string& statement, Calls calls) -> decltype(calls())
{
    try {
        return calls();
    } catch (DbError& failure) {
        // The exception is caught by reference and rethrown with a bare throw, so the same object,
        // its type intact, travels on with the statement added.
        failure.setStatement(statement);
        throw;
    }
}

}  // namespace

namespace {

std::optional<std::string> textOf(const Column& column)
{
    // NULL matches neither alternative and falls through to nothing, which keeps it distinct from
    // an empty text.
    if (const auto* integer = std::get_if<std::int64_t>(&column.value)) return std::to_string(*integer);
    if (const auto* text = std::get_if<std::string>(&column.value)) return *text;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Row::textAt(std::size_t index) const
{
    return index < columns_.size() ? textOf(columns_[index]) : std::nullopt;
}

std::optional<std::int64_t> Row::integerAt(std::size_t index) const
{
    if (index >= columns_.size()) return std::nullopt;
    // Nothing is parsed here: an integer too wide for 64 bits is held as text and gives nothing,
    // while a DOUBLE PRECISION holding 7.0 was decoded to an integer and gives 7.
    if (const auto* integer = std::get_if<std::int64_t>(&columns_[index].value)) return *integer;
    return std::nullopt;
}

const Column::Value& Row::valueNamed(std::string_view name) const
{
    // Names are compared exactly, case included, and the first match wins where two columns share
    // a name. The reference returned points into this row and lasts no longer than its columns.
    for (const Column& column : columns_)
        if (column.name == name) return column.value;
    throw DbError(std::string(dataLayerTags) + "Field '" + std::string(name) + "' not found");
}

std::optional<std::string> Row::textNamed(std::string_view name) const
{
    return textOf(Column{std::string(name), valueNamed(name)});
}

// Started at first use and kept for the run. A generator's new value takes
// effect when the change that set it is committed, as DDL does: hence the
// commit after every change.
struct StatementRunner::KeptTransactions {
    // Both start empty, and being Transaction handles they roll back when destroyed, which leaves
    // changes already committed untouched.
    fb::Transaction reading;
    fb::Transaction changing;

    Firebird::ITransaction* get(Access access, Firebird::IAttachment* attachment, int lockTimeoutSeconds,
                                fb::ThrowingStatus& status)
    {
        fb::Transaction& kept = access == Access::reading ? reading : changing;
        // If starting fails, the handle stays empty and the next call tries again. The lock
        // timeout counts only at this moment: a later change of the setting does not reach a
        // transaction already kept.
        if (!kept) kept = start(attachment, access == Access::changing, lockTimeoutSeconds, status);
        // The pointer is lent: callers must not end the transaction through it, since the handle
        // would then refer to a finished one.
        return kept.get();
    }
};

StatementRunner::StatementRunner(Connection& connection, Transactions transactions)
    : connection_(connection), transactions_(transactions), kept_(std::make_unique<KeptTransactions>())
{
}

// Defined here, where KeptTransactions is a complete type; the unique_ptr in the class could not
// delete it from the header.
StatementRunner::~StatementRunner() = default;

template <class Work>
auto StatementRunner::runAlone(Access access, const std::string& statement, Work work)
{
    auto& session = connection_.session();
    // Lives until the method returns, so it spans the start of the transaction, the work and the
    // commit.
    const BusyScope busy(connection_);
    return namingStatement(statement, [&] {
        return awaitingAnswer(session, connection_.settings().server, [&] {
            // Translation is the innermost layer: the two around it then meet a DbError, the type
            // namingStatement catches, and not the client library's exception.
            return fb::translated([&] {
                fb::ThrowingStatus status;
                Firebird::IAttachment* attachment = session.attachment.get();
                fb::Transaction own =
                    start(attachment, access == Access::changing, connection_.settings().lockTimeoutSeconds, status);
                // The result is complete before the commit, which would end any cursor still open.
                // If the work throws, the commit is skipped and the handle's destructor rolls
                // back; if the commit itself throws, the handle still holds the transaction and
                // rolls back as well.
                auto result = work(attachment, own.get(), status);
                own.finish<fb::Commit>();
                return result;
            });
        });
    });
}

template <class Work>
auto StatementRunner::run(Access access, const std::string& statement, Work work)
{
    if (transactions_ == Transactions::perStatement) return runAlone(access, statement, work);
    auto& session = connection_.session();
    const BusyScope busy(connection_);
    return namingStatement(statement, [&] {
        return awaitingAnswer(session, connection_.settings().server, [&] {
            return fb::translated([&] {
                fb::ThrowingStatus status;
                Firebird::IAttachment* attachment = session.attachment.get();
                Firebird::ITransaction* kept =
                    kept_->get(access, attachment, connection_.settings().lockTimeoutSeconds, status);
                auto result = work(attachment, kept, status);
                // Retaining makes the change permanent but leaves the transaction usable, so the
                // next change needs no new start. A read has nothing to commit and its transaction
                // simply stays open.
                if (access == Access::changing) kept->commitRetaining(&status);
                return result;
            });
        });
    });
}

Row StatementRunner::readRowNow(const std::string& statement)
{
    // Goes straight to runAlone whatever the runner's mode, so the kept reading transaction is
    // neither used nor started.
    return runAlone(Access::reading, statement,
                    [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                        fb::ThrowingStatus& status) { return firstRow(attachment, transaction, statement, status); });
}

Row StatementRunner::readRow(const std::string& statement)
{
    return run(Access::reading, statement,
               [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, fb::ThrowingStatus& status) {
                   return firstRow(attachment, transaction, statement, status);
               });
}

std::vector<Row> StatementRunner::readRows(const std::string& statement)
{
    return run(Access::reading, statement,
               [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, fb::ThrowingStatus& status) {
                   return rowsOf(attachment, transaction, statement, false, status);
               });
}

void StatementRunner::execute(const std::string& statement)
{
    run(Access::changing, statement,
        [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, fb::ThrowingStatus& status) {
            attachment->execute(&status, transaction, 0, statement.c_str(), fb::sqlDialect, nullptr, nullptr, nullptr,
                                nullptr);
            // run and runAlone store what the work returns in a variable, which cannot be void, so
            // an empty row stands in and is discarded.
            return Row();
        });
}

Row StatementRunner::executeReturningRow(const std::string& statement)
{
    return run(Access::changing, statement,
               [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, fb::ThrowingStatus& status) {
                   // Rows after the first are not fetched; the cursor is closed before run
                   // commits.
                   return firstRow(attachment, transaction, statement, status);
               });
}

std::vector<Row> StatementRunner::executeReturningRows(const std::string& statement)
{
    return run(Access::changing, statement,
               [&](Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, fb::ThrowingStatus& status) {
                   return rowsOf(attachment, transaction, statement, false, status);
               });
}

}  // namespace qv::db
