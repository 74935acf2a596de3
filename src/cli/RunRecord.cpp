/*
 * Keeps what a run reports in one RunRecord and passes each event on to a live listener, if there
 * is one. Handlers that store something do so first and call the listener last, so the record
 * already holds an event when the listener hears it. Entries are appended in the order they are
 * reported. entryDone and entryFailed write to the last one, so entryStarted must have come before
 * them. Failures are kept as text, while the listener gets the original object.
 */
#include "cli/RunRecord.h"

#include "cli/ReportWords.h"
#include "words/FailureWords.h"

namespace qv::cli {

using Outcome = RecordedEntry::Outcome;

const char* outcomeWord(Outcome outcome)
{
    switch (outcome) {
    case Outcome::done: break;
    case Outcome::failed: return "falhou";
    case Outcome::notTried: return "não tentado";
    case Outcome::inDoubt: return "em dúvida";
    case Outcome::absent: return "ausente";
    }
    return "";
}

void RunRecorder::startFailed(resync::StartFailure failure, const resync::Failure& why)
{
    record_.startFailure = RunRecord::StartFailure{failure, words::failureText(why)};
    if (live_) live_->startFailed(failure, why);
}

void RunRecorder::connected(const std::string& server, const std::string& folder)
{
    record_.connectedTo = RunRecord::Location{server, folder};
    if (live_) live_->connected(server, folder);
}

void RunRecorder::runStarted(int total)
{
    record_.total = total;
    if (live_) live_->runStarted(total);
}

void RunRecorder::entryStarted(int position, const resync::PlannedEntry& entry)
{
    // The outcome begins as done and entryDone relies on that, since it sets only the result; a
    // failure or a doubt overwrites it. The values follow the member order of RecordedEntry.
    record_.entries.push_back({position, entry, Outcome::done, {}, {}, {}, {}, {}});
    if (live_) live_->entryStarted(position, entry);
}

void RunRecorder::entryFailed(const resync::PlannedEntry& entry, const resync::EntryFailed& failed)
{
    RecordedEntry& recorded = record_.entries.back();
    recorded.outcome = Outcome::failed;
    recorded.failure = failed.failure;
    recorded.failureText = words::failureText(failed.why);
    recorded.failedStatement = failed.statement;
    if (live_) live_->entryFailed(entry, failed);
}

void RunRecorder::entryDone(const resync::PlannedEntry& entry, const resync::EntryResult& result)
{
    record_.entries.back().result = result;
    if (live_) live_->entryDone(entry, result);
}

void RunRecorder::entryFinished(const resync::PlannedEntry& entry)
{
    if (live_) live_->entryFinished(entry);
}

void RunRecorder::entryNotTried(int position, const resync::PlannedEntry& entry)
{
    // Appended here because such an entry has had no entryStarted.
    record_.entries.push_back({position, entry, Outcome::notTried, {}, {}, {}, {}, {}});
    if (live_) live_->entryNotTried(position, entry);
}

void RunRecorder::entryAbsent(int position, const resync::PlannedEntry& entry)
{
    record_.entries.push_back({position, entry, Outcome::absent, {}, {}, {}, {}, {}});
    if (live_) live_->entryAbsent(position, entry);
}

// An entry begun is in doubt as it stands; one of a shared statement was not begun on its own.
void RunRecorder::entryInDoubt(int position, const resync::PlannedEntry& entry, std::optional<std::int64_t> held)
{
    // If entry 4 was started and 4 and 5 are then in doubt, 4 matches the last position and is
    // changed in place, while 5 is appended. Only the last record is compared.
    if (record_.entries.empty() || record_.entries.back().position != position)
        record_.entries.push_back({position, entry, Outcome::done, {}, {}, {}, {}, {}});
    RecordedEntry& recorded = record_.entries.back();
    recorded.outcome = Outcome::inDoubt;
    recorded.held = held;
    if (live_) live_->entryInDoubt(position, entry, held);
}

void RunRecorder::connectionLostInFlight(int position, int count, int unread, const resync::Failure& why)
{
    const std::string text = words::failureText(why);
    // One cause serves all entries in doubt, so their entryInDoubt calls must come first; one
    // reported later would keep an empty text.
    for (RecordedEntry& recorded : record_.entries)
        if (recorded.outcome == Outcome::inDoubt) recorded.failureText = text;
    if (live_) live_->connectionLostInFlight(position, count, unread, why);
}

void RunRecorder::runBroken(int handled, const resync::Failure& why)
{
    record_.brokenText = words::failureText(why);
    if (live_) live_->runBroken(handled, why);
}

void RunRecorder::generatorsUnmatched(const std::vector<std::string>& untied,
                                      const std::vector<std::string>& unquotable)
{
    // Tells ties that were read with nothing unmatched from ties never read, as both lists are
    // empty in either case.
    record_.tiesRead = true;
    record_.untied = untied;
    record_.unquotable = unquotable;
    if (live_) live_->generatorsUnmatched(untied, unquotable);
}

void RunRecorder::waitingForTurn(std::int64_t attachment, const std::string& program, int seconds)
{
    if (live_) live_->waitingForTurn(attachment, program, seconds);
}

void RunRecorder::otherAttachmentsCounted(int count)
{
    record_.otherAttachments = count;
    if (live_) live_->otherAttachmentsCounted(count);
}

void RunRecorder::runFinished(const resync::RunSummary& summary)
{
    // Makes ended() true; brokenText alone does not.
    record_.summary = summary;
    if (live_) live_->runFinished(summary);
}

}  // namespace qv::cli
