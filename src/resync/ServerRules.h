#pragma once

#include <cstdint>

namespace qv::resync {

/// What differs between the Firebird server versions a run meets, chosen
/// once the connection is open, from the server's major version: 3, or 4 and
/// later (Firebird 5 keeps 4's rules for all of these).
class ServerRules {
public:
    static ServerRules forServer(int majorVersion) { return ServerRules(majorVersion >= 4); }

    /// The value an identity column restarts with so that the next key it
    /// hands out is the maximum plus its increment: Firebird 3 hands out the
    /// value after the restart value (its identity columns step by 1), later
    /// versions the restart value itself.
    std::int64_t identityRestartValue(std::int64_t maximum, std::int64_t increment) const
    {
        return fromVersion4_ ? maximum + increment : maximum;
    }

    /// The step to an identity column's next value: its generator's increment
    /// as the catalogue stores it; Firebird 3's identity columns know no
    /// increment of their own and step by 1.
    std::int64_t identityStep(std::int64_t storedIncrement) const { return fromVersion4_ ? storedIncrement : 1; }

    /// The catalogue's field types of exact integers, as an SQL list:
    /// SMALLINT 7, INTEGER 8 and BIGINT 16 (NUMERIC and DECIMAL among them),
    /// and from 4.0 on INT128 26 (NUMERIC and DECIMAL of 19 to 38 digits).
    const char* exactIntegerFieldTypes() const { return fromVersion4_ ? "7, 8, 16, 26" : "7, 8, 16"; }

private:
    explicit ServerRules(bool fromVersion4) : fromVersion4_(fromVersion4) {}

    bool fromVersion4_;
};

}  // namespace qv::resync
