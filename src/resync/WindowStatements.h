#pragma once

#include "resync/Plan.h"

#include <string>

namespace qv::resync {

/// The window's reading statement: the column's largest value, or '0' for none.
std::string readingStatement(const PlannedEntry& entry);
/// The setting statement for a value already checked to be an integer.
std::string settingStatement(const std::string& generator, const std::string& value);

}  // namespace qv::resync
