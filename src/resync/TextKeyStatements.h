#pragma once

#include "resync/EntryOutcome.h"
#include "resync/Plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv::resync {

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

}  // namespace qv::resync
