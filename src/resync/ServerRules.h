#pragma once

#include "resync/FieldTypes.h"

#include <cstdint>
#include <string>

namespace qv::resync {

/// What differs between the Firebird servers and databases a run meets,
/// chosen once the connection is open, from the server's major version (3,
/// or 4 and later: Firebird 5 keeps 4's rules for all of these) and the
/// database's SQL dialect.
class ServerRules {
public:
    ServerRules(int majorVersion, int sqlDialect) : majorVersion_(majorVersion), sqlDialect_(sqlDialect) {}

    /// The value an identity column restarts with so that the next key it
    /// hands out is the maximum plus its increment: Firebird 3 hands out the
    /// value after the restart value (its identity columns step by 1), later
    /// versions the restart value itself.
    std::int64_t identityRestartValue(std::int64_t maximum, std::int64_t increment) const
    {
        return fromVersion4() ? maximum + increment : maximum;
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

}  // namespace qv::resync
