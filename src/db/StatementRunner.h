#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::db {

class Connection;

/// One row's columns as text, each empty for NULL.
using TextRow = std::vector<std::optional<std::string>>;

/// Runs a run's statements with as few round trips and transactions as its
/// guarantees allow: everything it reads shares one read-only read-committed
/// transaction, which sees each change as soon as it is committed, and every
/// statement that changes something is committed on its own as it ends.
class StatementRunner {
public:
    explicit StatementRunner(Connection& connection);
    ~StatementRunner();
    StatementRunner(const StatementRunner&) = delete;
    StatementRunner& operator=(const StatementRunner&) = delete;

    /// Runs a query and returns its first row, every column read as text;
    /// no row gives an empty row.
    TextRow readRow(const std::string& statement, unsigned columns);
    /// Runs a statement that changes something; committed when it ends.
    void execute(const std::string& statement);
    /// Runs a statement that changes something and returns one row;
    /// committed when the row has been read.
    TextRow executeReturningRow(const std::string& statement, unsigned columns);

private:
    struct Transactions;
    Connection& connection_;
    std::unique_ptr<Transactions> transactions_;
};

}  // namespace qv::db
