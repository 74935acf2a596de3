#pragma once

namespace qv::ties {

/// The database catalogue's codes for the field types the tie rules ask
/// about (RDB$FIELDS.RDB$FIELD_TYPE). NUMERIC and DECIMAL are stored as the
/// integer types, exact where their scale is 0, and on SQL dialect 1 those of
/// more than 9 digits as DOUBLE PRECISION.
enum class FieldType : int {
    smallint = 7,
    integer = 8,
    bigint = 16,
    int128 = 26,           // from Firebird 4.0 on; NUMERIC and DECIMAL of 19 to 38 digits
    doublePrecision = 27,  // on SQL dialect 1 also NUMERIC and DECIMAL of 10 to 18 digits
    fixedText = 14,        // CHAR
    varyingText = 37,      // VARCHAR
};

/// The code as the catalogue's SQL writes it.
constexpr int codeOf(FieldType type)
{
    return static_cast<int>(type);
}

}  // namespace qv::ties
