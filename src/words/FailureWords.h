#pragma once

#include "resync/Failure.h"

#include <string>

namespace qv::words {

/// What a failure says to the people who read it, the same in the window and
/// on the command line: what its cause means and what to do about it, then,
/// after two carriage returns, the failure's own words.
std::string failureText(const resync::Failure& failure);

}  // namespace qv::words
