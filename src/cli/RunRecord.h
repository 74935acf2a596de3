#pragma once

#include "resync/RunEvents.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

/// One entry of a run, as it ended.
struct RecordedEntry {
    enum class Outcome { done, failed, absent, notTried, inDoubt };

    int position = 0;
    resync::PlannedEntry entry;
    Outcome outcome = Outcome::done;
    resync::EntryResult result;                                            // done
    resync::EntryFailure failure = resync::EntryFailure::statementFailed;  // failed
    std::string failureText;                                               // failed, in doubt
    std::optional<std::int64_t> held;  // in doubt: what the generator holds, where it could be read again
    std::string failedStatement;       // failed: the statement that failed, where one was sent
};

/// Everything a start and a run told, in order: what the command line's
/// outputs are drawn from once the run has ended.
struct RunRecord {
    struct StartFailure {
        resync::StartFailure failure;
        std::string text;
    };
    struct Location {
        std::string server;  // empty for this machine
        std::string folder;
    };

    std::optional<StartFailure> startFailure;
    std::optional<Location> connectedTo;
    std::optional<int> otherAttachments;
    int total = 0;  // the entries the run goes through
    std::vector<RecordedEntry> entries;
    bool tiesRead = false;
    std::vector<std::string> untied;
    std::vector<std::string> unquotable;
    std::optional<resync::RunSummary> summary;
    std::optional<std::string> brokenText;  // the words of a failure nothing foresaw, which ended the run early

    /// A start that failed, or a run that came to its end (interrupted or not).
    bool ended() const { return startFailure || summary; }
};

/// The state the outputs give an entry that has no reading of its own:
/// failed, not tried, in doubt, absent.
const char* outcomeWord(RecordedEntry::Outcome outcome);

/// Records what it hears, then tells the live listener, if any (the
/// terminal's lines and counter).
class RunRecorder : public resync::RunListener {
public:
    explicit RunRecorder(resync::RunListener* live = nullptr) : live_(live) {}

    const RunRecord& record() const { return record_; }

    void startFailed(resync::StartFailure failure, const resync::Failure& why) override;
    void connected(const std::string& server, const std::string& folder) override;
    void runStarted(int total) override;
    void entryStarted(int position, const resync::PlannedEntry& entry) override;
    void entryFailed(const resync::PlannedEntry& entry, const resync::EntryFailed& failed) override;
    void entryDone(const resync::PlannedEntry& entry, const resync::EntryResult& result) override;
    void entryFinished(const resync::PlannedEntry& entry) override;
    void entryNotTried(int position, const resync::PlannedEntry& entry) override;
    void entryAbsent(int position, const resync::PlannedEntry& entry) override;
    void entryInDoubt(int position, const resync::PlannedEntry& entry, std::optional<std::int64_t> held) override;
    void connectionLostInFlight(int position, int count, int unread, const resync::Failure& why) override;
    void runBroken(int handled, const resync::Failure& why) override;
    void generatorsUnmatched(const std::vector<std::string>& untied,
                             const std::vector<std::string>& unquotable) override;
    void otherAttachmentsCounted(int count) override;
    void waitingForTurn(std::int64_t attachment, const std::string& program, int seconds) override;
    void runFinished(const resync::RunSummary& summary) override;

private:
    RunRecord record_;
    resync::RunListener* live_;
};

}  // namespace qv::cli
