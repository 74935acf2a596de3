#pragma once

#include "ties/FieldTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ties {

/// What differs between the Firebird servers and databases a run meets,
/// chosen once the connection is open, from the server's major version (3,
/// or 4 and later: Firebird 5 keeps 4's rules for all of these) and the
/// database's SQL dialect.
class ServerRules {
public:
    ServerRules(int majorVersion, int sqlDialect) : majorVersion_(majorVersion), sqlDialect_(sqlDialect) {}

    /// Whether these rules are known to hold for the server: Firebird 3.0,
    /// 4.0 and 5.0. A later one may keep its catalogue otherwise (Firebird 6
    /// adds schemas to every catalogue table), so nothing is read there.
    bool knowsServer() const { return majorVersion_ >= 3 && majorVersion_ <= 5; }

    /// The value an identity column restarts with so that the next key it
    /// hands out is the maximum plus its increment: Firebird 3 hands out the
    /// value after the restart value (its identity columns step by 1), later
    /// versions the restart value itself. None where that value lies beyond
    /// BIGINT's range: the column has no key left to hand out.
    std::optional<std::int64_t> identityRestartValue(std::int64_t maximum, std::int64_t increment) const
    {
        if (!fromVersion4()) return maximum;
        std::int64_t restart = 0;
        if (__builtin_add_overflow(maximum, increment, &restart)) return std::nullopt;
        return restart;
    }

    /// The step to an identity column's next value: its generator's increment
    /// as the catalogue stores it; Firebird 3's identity columns know no
    /// increment of their own and step by 1.
    std::int64_t identityStep(std::int64_t storedIncrement) const { return fromVersion4() ? storedIncrement : 1; }

    /// The catalogue's field types that hold a key's whole numbers with a
    /// scale of 0, as an SQL list: SMALLINT, INTEGER and BIGINT, from 4.0 on
    /// INT128, and on dialect 1 DOUBLE PRECISION, which a NUMERIC(15,0) key
    /// is stored as there.
    std::string wholeNumberFieldTypes() const
    {
        std::string types = std::to_string(codeOf(FieldType::smallint)) + ", " +
                            std::to_string(codeOf(FieldType::integer)) + ", " +
                            std::to_string(codeOf(FieldType::bigint));
        if (fromVersion4()) types += ", " + std::to_string(codeOf(FieldType::int128));
        if (sqlDialect_ == 1) types += ", " + std::to_string(codeOf(FieldType::doublePrecision));
        return types;
    }

    /// From 5.0 on an index may hold only the rows a condition takes.
    bool hasPartialIndices() const { return majorVersion_ >= 5; }

    /// A database of SQL dialect 1 refuses a PSQL block that declares a
    /// BIGINT: every entry is read and raised by plain queries of its own.
    bool plainQueriesOnly() const { return sqlDialect_ == 1; }

    /// On dialect 1 a double quote begins a string: names enter SQL plain.
    bool quotesDelimitStrings() const { return sqlDialect_ == 1; }

    /// The largest value a generator hands out to the database's programs:
    /// on dialect 1 they receive it as an INTEGER.
    std::int64_t largestValueProgramsReceive() const { return sqlDialect_ == 1 ? INT32_MAX : INT64_MAX; }

private:
    bool fromVersion4() const { return majorVersion_ >= 4; }

    int majorVersion_;
    int sqlDialect_;
};

}  // namespace qv::ties
