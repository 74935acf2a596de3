#include "cli/ReportWords.h"
#include "cli/Reports.h"

#include <nlohmann/json.hpp>

namespace qv::cli {
namespace {

using Json = nlohmann::ordered_json;
using Outcome = RecordedEntry::Outcome;

// A name as it may stand in an item key and in a JSONPath filter of the
// template unquoted: the usual upper-case names as they are, any other as
// "x" and its bytes in hex, which no stored name of upper-case letters can
// spell.
std::string keyPart(const std::string& name)
{
    const bool plain =
        !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
    if (plain) return name;
    static const char digits[] = "0123456789abcdef";
    std::string hex = "x";
    for (const unsigned char byte : name) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

// What names a generator's items: an identity column's generator by its
// table and column, since a backup and restore renames it (RDB$1 …), as the
// textfile's series do.
std::string monitoringKey(const resync::PlannedEntry& entry)
{
    if (entry.identity) return "identity." + keyPart(entry.table()) + "." + keyPart(entry.column());
    return keyPart(entry.generator);
}

// The lag as a JSON number: exact between any two BIGINTs, as near as a
// double comes against a key beyond a generator's range.
Json lagOf(const resync::Lag& lag)
{
    return lag.beyondRange ? Json(*lag.beyondRange) : Json(lag.exact);
}

// Only what was read carries values; an item of a generator not read this
// time keeps its last one rather than take a made-up 0.
Json generatorOf(const std::string& installation, const RecordedEntry& recorded)
{
    const resync::PlannedEntry& entry = recorded.entry;
    const ties::TiedColumn& tie =
        entry.columns[recorded.outcome == Outcome::done ? columnOfMaximum(recorded.result) : 0].tie;
    Json json = {{"key", monitoringKey(entry)},
                 {"installation", installation},
                 {"generator", printableName(entry.generator)},
                 {"table", printableName(tie.table)},
                 {"column", printableName(tie.column)},
                 {"source", sourceName(entry.source)},
                 {"mayLower", entry.mayLower},
                 {"identity", entry.identity}};
    switch (recorded.outcome) {
    case Outcome::done: {
        const resync::EntryResult& result = recorded.result;
        json["state"] = stateWord(result.state);
        json["lag"] = lagOf(result.lag);
        json["value"] = result.before;
        if (result.rangeUsed) json["rangeUsed"] = *result.rangeUsed;
        break;
    }
    case Outcome::failed:
    case Outcome::notTried:
    case Outcome::inDoubt: json["state"] = outcomeWord(recorded.outcome); break;
    case Outcome::absent: break;
    }
    return json;
}

}  // namespace

// A start that failed carries no "generators", so that the discovery keeps
// what it found last rather than lose every generator to one failed check.
void writeZabbix(const Rendering& rendering, std::ostream& out, std::ostream&)
{
    const RunRecord& record = rendering.record;
    if (!record.ended()) return;
    const std::string installation = printableName(rendering.options.instance.value_or(""));
    const char* const failure = rendering.model.failureReason;
    Json document = {{"installation", installation},
                     {"success", failure ? 0 : 1},
                     {"failure", failure ? failure : ""},
                     {"message", rendering.model.failureMessage},
                     {"untied", record.summary ? record.summary->untied : 0},
                     {"durationSeconds", rendering.durationSeconds}};
    if (!record.startFailure) {
        document["generators"] = Json::array();
        for (const RecordedEntry& recorded : record.entries)
            if (recorded.outcome != Outcome::absent)
                document["generators"].push_back(generatorOf(installation, recorded));
    }
    out << document.dump() << "\n";
}

}  // namespace qv::cli
