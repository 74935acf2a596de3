#pragma once

#include "resync/Plan.h"
#include "resync/ServerRules.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::resync {

/// The window's reading statement: the column's largest value, or '0' for none.
std::string readingStatement(const PlannedEntry& entry);
/// The setting statement for a value already checked to be an integer.
std::string settingStatement(const std::string& generator, const std::string& value);
/// Reads the generator's value (VALOR_ATUAL) and its columns' largest value
/// (ULTIMO_ID, 0 for none) in one statement, without moving the generator;
/// with several columns, each one's largest value too (MAIOR_1, MAIOR_2 …).
std::string currentAndMaximumStatement(const PlannedEntry& entry);
/// Raises the generator to its columns' largest value, never lowering it:
/// reads both and adds the difference, when positive, in one statement, so
/// that values handed out meanwhile by others are neither lost nor repeated.
/// Returns the value before, the maximum and the value after (VALOR_NOVO),
/// then with several columns each one's largest value.
std::string raisingStatement(const PlannedEntry& entry);
/// Several entries' readings, and what the plan does to each, in one
/// statement: a row per entry, in their order, with N (its place, from 1),
/// FALHOU (1 where its own part failed, or its set did not settle while
/// others moved the generator: it is run again alone), VALOR_ATUAL,
/// ULTIMO_ID, VALOR_NOVO (the value after a change; the value read without
/// one), then with several columns each one's largest value (MAIOR_1 …).
/// Only for entries that read together.
std::string togetherStatement(std::span<const PlannedEntry* const> entries);
/// Raises the generator to a value already read, never lowering it, in the
/// statement that reads it (VALOR_ATUAL, ULTIMO_ID, VALOR_NOVO).
std::string raisingToStatement(const PlannedEntry& entry, std::int64_t maximum);
/// Sets an identity column's generator through its column: RESTART WITH the value given.
std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue);
/// The SQL condition that the column of RDB$RELATION_FIELDS (by its alias)
/// leads an active ascending index of its table.
std::string leadsAscendingIndex(const std::string& relationField);
/// The SQL condition that the field of RDB$FIELDS (by its alias) is an
/// exact integer on the server the rules are for.
std::string isExactInteger(const std::string& field, const ServerRules& rules);
/// The largest whole number among a text column's values written in digits
/// alone, as those digits (no row when none is).
std::string numericMaximumStatement(const ColumnInSql& column);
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
