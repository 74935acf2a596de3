#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qv::resync {

/// The one column of NEW that a trigger's source assigns from the generator,
/// as "NEW.C = GEN_ID(G, …)" or "NEW.C = NEXT VALUE FOR G", or keeping a value
/// the insert gives, "NEW.C = COALESCE(NEW.C, GEN_ID(G, …))" (a guard around
/// it, such as IF (INSERTING), changes nothing). Names compare as the database stores them: a regular
/// identifier in upper case, a delimited one as written. Nothing when the
/// source assigns no column from it, or more than one.
std::optional<std::string> columnAssignedFrom(std::string_view source, std::string_view generator);

/// Whether a source draws a value from the generator (GEN_ID or NEXT VALUE FOR).
bool drawsFromGenerator(std::string_view source, std::string_view generator);
/// The tables a source inserts into (INSERT INTO T), comments and texts skipped.
std::set<std::string> tablesInsertedInto(std::string_view source);

}  // namespace qv::resync
