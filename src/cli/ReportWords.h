#pragma once

// The words the command line's reports share.

#include "cli/Options.h"
#include "resync/RunEvents.h"

#include <string>
#include <vector>

namespace qv::cli {

const char* stateWord(resync::GeneratorState state);
/// What was done, in the same words as the state: raised, lowered or kept;
/// for a preview of a raise, what would be done. Empty where nothing is said.
std::string actionWords(const resync::EntryResult& result, const Options& options);
/// The column's name without its table.
std::string columnOf(const resync::CatalogueEntry& entry);
/// A name read from the database, each control character written as \xNN,
/// so that it cannot move the terminal or end a line.
std::string printableName(const std::string& name);
/// A share as a percentage with one decimal, without the sign: "96.0".
std::string percent(double share);
/// A failure's text on one line, every line of it kept.
std::string oneLine(const std::string& text);
/// The text that reports an entry's failure: reading in a mode that changes
/// nothing, updating otherwise.
std::string entryFailureText(const Options& options, const resync::CatalogueEntry& entry, const std::string& text);
/// The one message for a connection lost during a run, at the entry in that position.
std::string connectionLostText(const resync::CatalogueEntry& entry, int position, int total,
                               const std::string& text);
/// Something an entry's reading found that the administrator should know.
struct Finding {
    std::string code;  // for JSON: "text-key-order", "shared-generator", "range-warning", "range-critical"
    std::string text;
};
/// Every finding of an entry's reading, in the order they are shown.
std::vector<Finding> findingsOf(const resync::CatalogueEntry& entry, const resync::EntryResult& result);
/// Whether a run with these options changes the entry's generator: the list's
/// always, the ones tied by the database only with --all.
bool runChanges(const resync::CatalogueEntry& entry, const Options& options);
/// Where a tie comes from, for JSON.
const char* sourceName(resync::TieSource source);
/// A tied column as the reports name it: "TABLE.COLUMN (trigger)".
std::string tiedColumnWords(const resync::TiedColumn& column);
/// The run's closing line; total: the entries the run goes through.
std::string summaryText(const resync::RunSummary& summary, bool changes, int total);

}  // namespace qv::cli
