#pragma once

#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

#include <string>

namespace qv::words {

/// Why the password file was refused, and what to do about it.
std::string causeWords(const settings::PasswordFileRefusal& refusal);

/// A settings file's NUL byte, as a refusal says it after the file's name.
std::string nulByteWords(const settings::ProfileFile::NulByte& nul);

}  // namespace qv::words
