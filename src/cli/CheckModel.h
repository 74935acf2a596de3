#pragma once

// What a run found, worked out once from its record and the thresholds: the
// one model every output of the record renders.

#include "cli/RunRecord.h"
#include "resync/RunEvents.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::cli {

/// The monitoring plugin conventions: the exit status and the first line's word.
enum class PluginStatus { ok = 0, warning = 1, critical = 2, unknown = 3 };

/// The range shares, in per cent, from which a generator warns and is
/// critical: -w and -c, or the run's own.
struct Thresholds {
    double warning;
    double critical;
};

/// One entry as the outputs judge it.
struct EntryVerdict {
    const RecordedEntry* recorded;
    /// Its range share against the thresholds; clear for an entry not read.
    resync::RangeVerdict range = resync::RangeVerdict::clear;
    /// Read, and not in line or near its range's end; or not read at all.
    bool needsAttention = false;
};

struct CheckModel {
    std::vector<EntryVerdict> entries;                         // in the run's order
    std::vector<std::string> unread;                           // failed, not tried or in doubt
    std::vector<std::pair<std::string, resync::Lag>> lagging;  // largest lag first
    std::vector<std::pair<std::string, double>> nearEnd;       // largest share first
    int ahead = 0;
    resync::Lag largestLag;
    double largestShare = 0;
    /// The worst of what was found: a check that could not look, or did not
    /// look at everything and found nothing worse, is unknown; a database it
    /// cannot reach is critical.
    PluginStatus status = PluginStatus::unknown;
    /// Why the check did not read every generator, as an alert names it: one
    /// of checkFailureReasons, or none.
    const char* failureReason = nullptr;
    /// That reason in the words an operator reads: the first that kept the
    /// check from its end, each text on one line; empty where none did.
    std::string failureMessage;
};

/// Every reason a check may not read every generator, as alerts name them.
inline const char* const checkFailureReasons[] = {"settings", "password-file", "connection", "reading", "interrupted"};

CheckModel checkModelOf(const RunRecord& record, const Thresholds& thresholds);

/// What kept an entry from its reading, after its name: "falhou: …", "não
/// tentado", "em dúvida: …"; its failure's text as the output shows it.
std::string unreadWords(const RecordedEntry& recorded, std::string (*shown)(const std::string&));

}  // namespace qv::cli
