#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::db {

class Connection;

/// A statement's text as a list of lines.
class StatementText {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    /// The lines joined by line feeds.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

/// One column of the current row.
struct Field {
    std::string name;
    std::optional<std::string> value;  // empty for NULL

    /// The value as text; NULL reads as empty text.
    std::string AsString() const { return value.value_or(std::string()); }
};

/// The statement object bound to the connection.
class Query {
public:
    explicit Query(Connection& connection) : connection_(connection) {}

    StatementText SQL;

    /// Makes text the statement, runs it and keeps its first row, every
    /// column read as text whatever type the server gives it. The statement
    /// only reads.
    void Open(std::string_view text);
    /// Runs the statement in SQL.
    void ExecSQL();

    /// The column of the current row; throws DbError when there is none.
    const Field& FieldByName(std::string_view name) const;

private:
    Connection& connection_;
    std::vector<Field> row_;
};

}  // namespace qv::db
