#pragma once

#include "db/ClientLibrary.h"

#include <string>

namespace qv::words {

/// The version's line on Windows: which fbclient.dll a connection would load, and why.
std::string clientLibraryLine(const db::ClientLibraryChoice& choice);

/// Why the client library could not be used, naming the file, and what to do.
std::string causeWords(const db::ClientLibraryFailure& failure);

}  // namespace qv::words
