#pragma once

#include "resync/Plan.h"

#include <cstdint>
#include <string>

namespace qv::resync {

// Plain queries, no PSQL block, for a database of SQL dialect 1, which
// refuses a block that declares a BIGINT, and for columns wider than a
// generator, whose values no BIGINT variable holds. They return the columns
// the blocks return, and are read by the same decoders.

/// Reads the generator's value and its columns' largest value.
std::string plainReading(const PlannedEntry& entry);
/// Raises the generator to its columns' largest value, never lowering it;
/// the value before it gives cannot be trusted.
std::string plainRaising(const PlannedEntry& entry);
/// Raises the generator to a value already read, never lowering it.
std::string plainRaisingTo(const PlannedEntry& entry, std::int64_t maximum);

}  // namespace qv::resync
