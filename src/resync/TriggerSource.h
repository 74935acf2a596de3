#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::resync {

/// A column a drawn value is stored in, by the names the database stores.
struct DrawnInto {
    std::string table;
    std::string column;
    bool computedOn = false;  // what is stored is computed from the drawn value, not the value itself

    bool operator==(const DrawnInto&) const = default;
};

/// One value a source draws from a generator, and where it goes.
struct Draw {
    /// The step it is drawn with: GEN_ID's when that is a constant, the
    /// generator's own increment for NEXT VALUE FOR, or one computed as the
    /// source runs.
    enum class Step { constant, increment, computed };

    std::string generator;  // as the database stores it
    Step step = Step::increment;
    std::int64_t constantStep = 0;  // where the step is a constant
    /// The columns the value is stored in, followed through local variables:
    /// NEW.C of the trigger's own table, or its place in the columns of an
    /// INSERT INTO T (…) VALUES (…) or UPDATE OR INSERT INTO T (…) VALUES (…),
    /// as it is or computed on. None where it is not stored (passed to a
    /// procedure, returned to the client).
    std::vector<DrawnInto> columns;

    bool operator==(const Draw&) const = default;
};

/// Every value the PSQL source draws from a generator (GEN_ID or NEXT VALUE
/// FOR), in order. ownTable: the trigger's table, whose NEW columns an
/// assignment fills; empty for a procedure. The source is read as the server
/// reads it: comments, string literals of every form (q'{…}' among them) and
/// delimited names are never code. Names compare as the database stores them:
/// a regular identifier in upper case, a delimited one as written.
std::vector<Draw> drawsIn(std::string_view source, std::string_view ownTable);

}  // namespace qv::resync
