#pragma once

#include "resync/Catalogue.h"
#include "resync/RunEvents.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::resync {

/// The window's reading statement: the column's largest value, or '0' for none.
std::string readingStatement(const CatalogueEntry& entry);
/// The setting statement for a value already checked to be an integer.
std::string settingStatement(const std::string& generator, const std::string& value);
/// Reads the generator's value and its column's largest value (0 for none)
/// in one statement, without moving the generator.
std::string currentAndMaximumStatement(const CatalogueEntry& entry, MaximumRead read);
/// Raises the generator to its column's largest value, never lowering it:
/// reads both and adds the difference, when positive, in one statement, so
/// that values handed out meanwhile by others are neither lost nor repeated.
/// Returns the value before, the maximum and the value after.
std::string raisingStatement(const CatalogueEntry& entry, MaximumRead read);
/// What the catalogue says of the entries' key columns, in one row of lists
/// separated by commas: the exact integers as "TABLE.COLUMN:TYPE:PRECISION"
/// (INTEGER_KEYS), the ones that hold text (TEXT_KEYS), and the exact
/// integers that lead an active ascending index (INDEXED_KEYS), as
/// "TABLE.COLUMN".
std::string keyColumnsStatement(std::span<const CatalogueEntry> entries);
/// The largest whole number among a text column's values written in digits
/// alone (NULL when none is).
std::string numericMaximumStatement(const CatalogueEntry& entry);
/// The largest value a key column's exact integer type holds (SMALLINT 7,
/// INTEGER 8, BIGINT 16; NUMERIC and DECIMAL by their precision); nothing
/// for another type.
std::optional<std::int64_t> largestOfType(int fieldType, int precision);
/// Counts the attachments to the database other than this one.
std::string otherAttachmentsStatement();

/// The integer a text holds, once blanks around it are removed (a CHAR
/// column's value arrives padded): an optional minus sign and decimal digits
/// within the 64-bit range, nothing else; nothing when it holds none. Only a
/// text it accepts, without its blanks, may become part of a statement.
std::optional<std::int64_t> integerIn(const std::string& text);
/// The text without the blanks around it.
std::string withoutBlanks(const std::string& text);

}  // namespace qv::resync
