#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ties {

/// A column a value is stored in, by the names the database stores.
struct DrawnInto {
    std::string table;
    std::string column;
    bool computedOn = false;  // what is stored is computed from the value, not the value itself

    bool operator==(const DrawnInto&) const = default;
    auto operator<=>(const DrawnInto&) const = default;
};

/// What a source does to a value that leaves its storing unproven: a
/// generator whose values meet one of these may be raised, never lowered.
enum class ValueDoubt {
    notStored,   // it goes into no column
    computedOn,  // it is stored only computed on
    leaves,      // it is returned, passed to a routine or used in a statement built at run time
    changed,     // what holds it is given another value before it is stored
};

/// One value the source draws from a generator, and where it goes.
struct Draw {
    /// The step it is drawn with: GEN_ID's when that is a constant, the
    /// generator's own increment for NEXT VALUE FOR, or one computed as the
    /// source runs. GEN_ID with a step of 0 only reads: it is no draw.
    enum class Step { constant, increment, computed };

    std::string generator;  // as the database stores it
    Step step = Step::increment;
    std::int64_t constantStep = 0;  // where the step is a constant
    /// The columns the value is stored in, followed through local variables
    /// and NEW's columns: a NEW column of a trigger that fires before its
    /// row is written, a column of an INSERT, UPDATE OR INSERT or MERGE, or
    /// the target of an UPDATE's SET.
    std::vector<DrawnInto> columns;
    std::set<ValueDoubt> doubts;

    bool operator==(const Draw&) const = default;
};

/// Where a trigger sends its own table's key values (NEW.C and OLD.C).
struct KeyValueUse {
    std::string column;             // its table's column
    std::vector<DrawnInto> copies;  // the columns the value is copied into
    std::set<ValueDoubt> doubts;    // leaves or changed: the key's values may end elsewhere
    bool operator==(const KeyValueUse&) const = default;
};

/// What the reading needs to know of the source's routine.
struct SourceContext {
    /// A trigger's table, whose NEW and OLD columns the source sees; empty
    /// for a routine.
    std::string ownTable;
    /// The trigger fires before its row is inserted or updated: what it puts
    /// in a NEW column is stored there.
    bool newRowStored = false;
    /// The routine's output parameters: what they hold is returned.
    std::set<std::string> outputs;
};

/// All a source says about generators and the values they hand out.
struct SourceReading {
    std::vector<Draw> draws;  // in the source's order
    /// Every generator it names in GEN_ID or NEXT VALUE FOR, reads included.
    std::set<std::string> named;
    std::vector<KeyValueUse> keyValues;  // a trigger's: each own column it reads or copies
    /// The NEW columns it may give another value than the row was given: by
    /// any assignment but COALESCE(NEW.C, …) to the same column.
    std::set<std::string> assignedNewColumns;
    /// EXECUTE STATEMENT of a text known only at run time: it may draw any generator.
    bool buildsSql = false;
    /// The texts of EXECUTE STATEMENT given as one string literal.
    std::vector<std::string> sqlTexts;

    bool operator==(const SourceReading&) const = default;
};

/// Reads a PSQL source (a trigger's, a procedure's, a function's or a
/// package body's) as the server reads it: comments, string literals of
/// every form (q'{…}' among them) and delimited names are never code.
/// Names compare as the database stores them: a regular identifier in upper
/// case, a delimited one as written, a schema-qualified one by its last part.
SourceReading readSource(std::string_view source, const SourceContext& context);

}  // namespace qv::ties
