#pragma once

// The words the command line's reports share.

#include "cli/Options.h"
#include "resync/RunEvents.h"

#include <string>

namespace qv::cli {

const char* stateWord(resync::GeneratorState state);
/// What was done, in the same words as the state: raised, lowered or kept;
/// for a preview of a raise, what would be done. Empty where nothing is said.
std::string actionWords(const resync::EntryResult& result, const Options& options);
/// The column's name without its table.
std::string columnOf(const resync::CatalogueEntry& entry);
/// A failure's text on one line, every line of it kept.
std::string oneLine(const std::string& text);
/// The text that reports an entry's failure: reading in a mode that changes
/// nothing, updating otherwise.
std::string entryFailureText(const Options& options, const resync::CatalogueEntry& entry, const std::string& text);
/// The one message for a connection lost during a run, at the entry in that position.
std::string connectionLostText(const resync::CatalogueEntry& entry, int position, const std::string& text);
/// The finding for a key column of text whose largest number lies above its
/// text order's largest value; empty when there is none.
std::string largerNumberFinding(const resync::CatalogueEntry& entry, const resync::EntryResult& result);
/// The run's closing line.
std::string summaryText(const resync::RunSummary& summary, bool changes);

}  // namespace qv::cli
