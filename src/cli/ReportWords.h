#pragma once

// The words the command line's outputs share.

#include "resync/RunEvents.h"

#include <string>
#include <vector>

namespace qv::cli {

const char* stateWord(resync::GeneratorState state);
/// What was done, in the same words as the state: raised, lowered or kept;
/// for a report of a raise, what would be done. Empty where nothing is said.
std::string actionWords(const resync::EntryResult& result);
/// A name or text from outside as it may be shown: every character that would
/// act on a terminal or reorder what it shows rather than be seen (C0 and C1
/// controls, DEL, bidirectional marks, overrides and isolates, invisible
/// spaces) written escaped (\t, \x1b, \u202e), a byte that is no UTF-8 as
/// \xNN, a backslash as \\. Nothing of it can move the terminal, end a line
/// or hide itself, and no two names are shown alike.
std::string printableName(const std::string& name);
/// What the bound an entry is judged against is called: its columns' largest
/// value, or for keys numbered downward their smallest.
const char* boundWords(const resync::PlannedEntry& entry);
/// A share as a percentage with one decimal, without the sign: "96.0".
std::string percent(double share);
/// A failure's text on one line, every line of it kept, shown as a name is.
std::string oneLine(const std::string& text);
/// A text from outside in a monitoring plugin's line: on one line, shown as a
/// name is, and without the '|' that begins the performance data.
std::string pluginText(const std::string& text);
/// A name in a monitoring plugin's line: shown as a name is, without the '|'.
std::string pluginName(const std::string& name);
/// A text of several lines as the terminal shows it: its line breaks kept,
/// everything else shown as a name is.
std::string printableLines(const std::string& text);
/// The text that reports an entry's failure: updating in a run that changes
/// generators, reading otherwise.
std::string entryFailureText(bool changes, const std::string& generator, const std::string& text);
/// The one message for a connection lost during a run, at the entry in that position.
std::string connectionLostText(const std::string& generator, int position, int total, const std::string& text);
/// A finding's code, for JSON: "text-key-order", "shared-generator", "range-warning", "range-critical".
const char* findingCode(resync::FindingKind kind);
/// How the published outputs name what kept a run from starting: JSON's
/// startFailure.kind and the textfile's reason label. Both are published and
/// read by others' alerts, so both stay, though they differ for USUALG.ini.
struct StartFailureNames {
    const char* json;
    const char* textfile;
};
StartFailureNames startFailureNames(resync::StartFailure failure);
/// An entry in doubt, after its name: what is known of it.
std::string inDoubtWords(std::optional<std::int64_t> held);
/// The run ended at a failure nothing foresaw, after handled of total entries.
std::string runBrokenText(int handled, int total, const std::string& text);
/// The one message of a connection lost while a change was in flight: count
/// entries from position on in doubt, unread of them not read again.
std::string connectionLostInFlightText(const std::string& generator, int position, int count, int unread, int total,
                                       const std::string& text);
/// A finding as the administrator reads it.
std::string findingText(const resync::PlannedEntry& entry, const resync::EntryResult& result,
                        const resync::Finding& finding);
/// A doubt's code, for JSON: "unread-use", "builds-sql", "named-in-sql",
/// "computed-step", "computed-on", "leaves", "changed", "not-stored", "proves-nothing".
const char* doubtCode(ties::TieDoubt::Kind kind);
/// The kind of object a doubt stands in, for JSON: "table", "view", "trigger",
/// "computed-column", "procedure", "function", "package", or "object N".
std::string doubtObjectKind(int objectType);
/// Why an entry only raises, as the administrator reads it.
std::string doubtText(const ties::TieDoubt& doubt);
/// Where a tie comes from, for JSON.
const char* sourceName(ties::TieSource source);
/// A tied column as the reports name it: "TABLE.COLUMN (trigger)".
std::string tiedColumnWords(const ties::TiedColumn& column);
/// The entry's maximum in digits, one beyond a generator's range as it is.
std::string maximumText(const resync::EntryResult& result);
/// The place among an entry's columns of the one its maximum comes from.
std::size_t columnOfMaximum(const resync::EntryResult& result);
/// One line for the list's generators the database lacks.
std::string absentText(const std::vector<std::string>& generators);
/// The line that says the database is not the business system's, or empty.
std::string otherSchemaText(const resync::RunSummary& summary, bool all);
/// The run's closing line; total: the entries the run goes through.
std::string summaryText(const resync::RunSummary& summary, bool changes, int total);

}  // namespace qv::cli
