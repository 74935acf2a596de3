#pragma once

#include "resync/Catalogue.h"
#include "resync/CatalogueSnapshot.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::resync {

/// Whether a trigger of this type fires before an insert (alone or among the
/// actions of a multi-action trigger).
bool firesBeforeInsert(int triggerType);

/// Every column each generator feeds, by the triggers and the identity
/// columns; a generator no rule ties is absent. A trigger whose source is
/// stored ties the one exact integer column it assigns from the generator;
/// one whose source is not stored ties a column only where its dependencies
/// name exactly one exact integer column of its table and that column is the
/// table's single-column primary or unique key.
std::map<std::string, std::vector<TiedColumn>> tiesIn(const CatalogueSnapshot& snapshot);

/// A name as a delimited identifier, any inner double quote doubled; nothing
/// for an empty name or one with a control character (a line break, a tab),
/// which no report line or script comment could carry safely.
std::optional<std::string> delimited(const std::string& name);

}  // namespace qv::resync
