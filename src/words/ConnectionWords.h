#pragma once

#include "db/DbError.h"

#include <string>

namespace qv::words {

/// What a connection's failure's cause means to an administrator, and what to do.
std::string causeWords(const db::ConnectionAdvice& advice);

}  // namespace qv::words
