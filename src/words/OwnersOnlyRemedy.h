#pragma once

// Private to the words: how each system leaves a file to its owner.

#include <string>

namespace qv::words {

/// The command that leaves the password file readable or writable (what:
/// legível, gravável) by its owner alone, by the system's own means.
std::string ownersOnlyRemedy(const std::string& passwordFile, const std::string& what);

}  // namespace qv::words
