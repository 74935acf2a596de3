#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::db {

class Connection;

/// One column of a row: an exact integer (SMALLINT, INTEGER, BIGINT, INT128,
/// NUMERIC and DECIMAL without decimals) as the integer it is where it fits
/// in 64 bits, anything else as text (a wider integer in its digits).
struct Column {
    using Value = std::variant<std::monostate, std::int64_t, std::string>;  // monostate for NULL
    std::string name;                                                       // its alias, or its name where it has none
    Value value;
};

/// A row of a result; empty when the statement gave no row.
class Row {
public:
    Row() = default;
    explicit Row(std::vector<Column> columns) : columns_(std::move(columns)) {}

    bool empty() const { return columns_.empty(); }
    /// The value of the column at index as text, an integer in decimal digits;
    /// nothing for NULL or past the row's end.
    std::optional<std::string> textAt(std::size_t index) const;
    /// The value of the column at index where it is an exact integer; nothing
    /// for NULL, for a column of another type or past the row's end.
    std::optional<std::int64_t> integerAt(std::size_t index) const;
    /// The value of the named column as it came; throws DbError when the row has none of that name.
    const Column::Value& valueNamed(std::string_view name) const;
    /// The value of the named column as text, as textAt gives it; throws like valueNamed.
    std::optional<std::string> textNamed(std::string_view name) const;

private:
    std::vector<Column> columns_;
};

/// When the statements' work is committed.
enum class Transactions {
    /// Each statement in a transaction of its own, committed as it ends.
    perStatement,
    /// Kept for the run: everything read shares one read-only transaction,
    /// which sees each change as soon as it is committed; every change is
    /// committed (retaining its transaction) as soon as it ends. As few round
    /// trips and transactions as those guarantees allow.
    keptForRun,
};

/// Runs statements on the connection, every transaction read committed.
class StatementRunner {
public:
    StatementRunner(Connection& connection, Transactions transactions);
    ~StatementRunner();
    StatementRunner(const StatementRunner&) = delete;
    StatementRunner& operator=(const StatementRunner&) = delete;

    /// Runs a query that only reads and returns its first row.
    Row readRow(const std::string& statement);
    /// Runs a query that only reads and returns every row.
    std::vector<Row> readRows(const std::string& statement);
    /// Runs a query that only reads, in a transaction of its own, and returns
    /// its first row: the monitoring tables it reads are as they stand now,
    /// not as the run's reading transaction first saw them.
    Row readRowNow(const std::string& statement);
    /// Runs a statement that changes something; committed when it ends.
    void execute(const std::string& statement);
    /// Runs a statement that changes something and returns its first row;
    /// committed when the row has been read.
    Row executeReturningRow(const std::string& statement);
    /// Runs a statement that changes something and returns every row;
    /// committed when they have been read.
    std::vector<Row> executeReturningRows(const std::string& statement);

private:
    enum class Access { reading, changing };
    struct KeptTransactions;
    /// Runs work, which makes the calls of one statement, in the transaction
    /// the access and the runner's choice call for; a DbError it ends in
    /// names the statement.
    template <class Work>
    auto run(Access access, const std::string& statement, Work work);
    template <class Work>
    auto runAlone(Access access, const std::string& statement, Work work);

    Connection& connection_;
    const Transactions transactions_;
    // Released before the connection's attachment, whose transactions they are:
    // the runner is always destroyed before its connection.
    std::unique_ptr<KeptTransactions> kept_;
};

}  // namespace qv::db
