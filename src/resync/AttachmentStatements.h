#pragma once

#include <string>

namespace qv::resync {

// The run's own statements about the database's attachments, read through
// the monitoring tables: who else is attached, and which of them are ours.

/// Counts the attachments to the database other than this one.
std::string otherAttachmentsStatement();
/// How many attachments besides this one are no run of ours: clients that may insert.
std::string otherClientsStatement();
/// Marks this attachment, for its life, as a run of ours that changes
/// generators or as one that only reads them.
std::string markingStatement(bool changes);
/// The earliest attachment of ours before this one that a run that changes
/// generators waits for, and its program; no row where there is none.
std::string earlierRunStatement();

}  // namespace qv::resync
