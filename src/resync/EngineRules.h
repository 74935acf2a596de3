#pragma once

#include <cstdint>

namespace qv::resync {

/// What differs between the Firebird versions a run meets, chosen once the
/// connection is open, by the database's on-disk structure: 12 is
/// Firebird 3's, 13 that of Firebird 4 and 5.
class EngineRules {
public:
    static EngineRules forOds(int odsMajorVersion) { return EngineRules(odsMajorVersion >= 13); }

    /// The value an identity column restarts with so that the next key it
    /// hands out follows the maximum: Firebird 3 hands out the value after
    /// the restart value, later versions the restart value itself.
    std::int64_t identityRestartValue(std::int64_t maximum) const
    {
        return restartValueIsNext_ ? maximum + 1 : maximum;
    }

private:
    explicit EngineRules(bool restartValueIsNext) : restartValueIsNext_(restartValueIsNext) {}

    bool restartValueIsNext_;
};

}  // namespace qv::resync
