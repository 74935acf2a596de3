#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::resync {

/// The one column of NEW that a trigger's source assigns from the generator,
/// as "NEW.C = GEN_ID(G, …)" or "NEW.C = NEXT VALUE FOR G" (a guard around it
/// changes nothing). Names compare as the database stores them: a regular
/// identifier in upper case, a delimited one as written. Nothing when the
/// source assigns no column from it, or more than one.
std::optional<std::string> columnAssignedFrom(std::string_view source, std::string_view generator);

}  // namespace qv::resync
