#pragma once

#include "db/StatementRunner.h"
#include "resync/Plan.h"
#include "ties/ServerRules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::resync {

/// The window's reading statement: the column's largest value, or '0' for none.
std::string readingStatement(const PlannedEntry& entry);
/// The setting statement for a value already checked to be an integer.
std::string settingStatement(const std::string& generator, const std::string& value);
/// A value a statement returned is no integer: it must not become part of a
/// statement, and the generator is left alone.
class ValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// The refusal of a value that is no integer; what: whose value it is.
ValueRefused notAnInteger(const std::string& what, const std::string& value);
/// Whose value a key column's largest value is, as a refusal names it.
std::string maximumOf(const PlannedEntry& entry);

/// What a statement returned for one entry, read by column name.
struct EntryOutcome {
    /// The generator's value as read; nothing where the statement cannot
    /// tell it (a plain query that raises: it is read beforehand).
    std::optional<std::int64_t> before;
    std::int64_t maximum = 0;                // its columns' largest value, 0 for none; BIGINT's largest when beyond it
    std::vector<std::int64_t> columnMaxima;  // each column's, in the entry's order
    std::optional<std::string> maximumBeyondRange;  // the digits of a largest value no generator can follow
    std::optional<std::int64_t> after;  // the value the statement left the generator at, where it changed it
};

/// A statement and the function that reads what it returned, by column
/// name. The function refers to the entries it was made for: it is called
/// while they live.
template <class Returned, class Outcome>
struct DecodedStatement {
    std::string sql;
    std::function<Outcome(const Returned&)> decode;
};
/// A statement for one entry, of one row.
using EntryStatement = DecodedStatement<db::Row, EntryOutcome>;
/// A statement for several entries, a row each: an outcome for each, in
/// their order, or nothing for one whose own part failed.
using SharedStatement = DecodedStatement<std::vector<db::Row>, std::vector<std::optional<EntryOutcome>>>;

/// Reads the generator's value and its columns' largest value (0 for none),
/// without moving the generator. A column wider than a generator gives its
/// largest value as digits; one beyond BIGINT is kept as them.
EntryStatement currentAndMaximum(const PlannedEntry& entry);
/// Raises the generator to its columns' largest value, never lowering it:
/// reads both and adds the difference, when positive, in one statement, so
/// that values handed out meanwhile by others are neither lost nor repeated.
/// By plain queries it cannot tell the value before.
EntryStatement raising(const PlannedEntry& entry);
/// Raises the generator to a value already read, never lowering it, in the
/// statement that reads it.
EntryStatement raisingTo(const PlannedEntry& entry, std::int64_t maximum);
/// Several entries read, and each changed as the plan says, in one
/// statement. An entry whose own part failed, or whose set did not settle
/// while others moved its generator, has no outcome: it is run again alone.
/// Only for entries that read together.
SharedStatement readingTogether(std::span<const PlannedEntry* const> entries);

/// What the generator holds now, without moving it.
DecodedStatement<db::Row, std::int64_t> generatorValue(const PlannedEntry& entry);

/// A key of text: the generator's value, and the column's largest value in
/// text order as stored (padded, for a CHAR column).
struct TextKeyReading {
    std::int64_t before = 0;
    std::string largestText;
};
DecodedStatement<db::Row, TextKeyReading> currentAndTextMaximum(const PlannedEntry& entry);
/// The largest whole number among a text column's values written in digits
/// alone; nothing when none is.
DecodedStatement<db::Row, std::optional<std::int64_t>> largestWholeNumber(const ColumnInSql& column);

/// Sets an identity column's generator through its column: RESTART WITH the value given.
std::string identityRestartStatement(const ColumnInSql& column, std::int64_t restartValue);
/// Counts the attachments to the database other than this one.
std::string otherAttachmentsStatement();
/// How many attachments besides this one are no run of ours: clients that may insert.
std::string otherClientsStatement();
/// Marks this attachment, for its life, as a run of ours that changes
/// generators or as one that only reads them.
std::string markingStatement(bool changes);
/// The earliest attachment of ours before this one that a run that changes
/// generators waits for, and its program; no row where there is none.
std::string earlierRunStatement();

/// The integer a text holds, once blanks around it are removed (a CHAR
/// column's value arrives padded): an optional minus sign and decimal digits
/// within the 64-bit range, nothing else; nothing when it holds none. Only a
/// text it accepts, without its blanks, may become part of a statement.
std::optional<std::int64_t> integerIn(const std::string& text);
/// The text without the blanks around it.
std::string withoutBlanks(const std::string& text);

}  // namespace qv::resync
