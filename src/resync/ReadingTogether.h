#pragma once

#include "resync/EntryOutcome.h"
#include "resync/Plan.h"

#include <span>

namespace qv::resync {

/// Several entries read, and each changed as the plan says, in one
/// statement. An entry whose own part failed, or whose set did not settle
/// while others moved its generator, has no outcome: it is run again alone.
/// Only for entries that read together.
SharedStatement readingTogether(std::span<const PlannedEntry* const> entries);

}  // namespace qv::resync
