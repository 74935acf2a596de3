/*
 * Renders a run's record as one indented JSON document, built in memory and written out in a
 * single step. writeJson lays down the top-level fields with nulls or empty arrays and then fills
 * in what the run got to know; recordedEntry does the same per entry, with entryOf giving the
 * shape and addResult the values of an entry that was read. Texts are made valid UTF-8 once, over
 * the finished tree, so the functions that fill it need not care about encoding.
 */
#include "Version.h"
#include "cli/ReportWords.h"
#include "db/Utf8Text.h"
#include "cli/Reports.h"

#include <nlohmann/json.hpp>

namespace qv::cli {
namespace {

using Json = nlohmann::ordered_json;

// Every text in the document as valid UTF-8: a path or a setting may hold bytes of no character set.
void makeTextsValid(Json& json)
{
    // Walks values only: the range-for over an object yields its values, so keys stay as they are.
    // Numbers, booleans and nulls match neither branch and are left alone.
    if (json.is_string())
        json = db::validUtf8(json.get_ref<const std::string&>());
    else if (json.is_structured())
        for (Json& element : json) makeTextsValid(element);
}
using Outcome = RecordedEntry::Outcome;

// These words are what readers of the document match on, apart from the message shown to people.
// Without a default case, a compiler can warn when a new enumerator has no word here.
const char* failureKind(resync::EntryFailure failure)
{
    switch (failure) {
    case resync::EntryFailure::connectionLost: return "connection-lost";
    case resync::EntryFailure::statementFailed: return "statement-failed";
    case resync::EntryFailure::valueRefused: return "value-refused";
    }
    return "";
}

// Every entry has every field, whatever became of it: what it was never
// read for is null, so that a reader takes each entry by one shape.
Json entryOf(int position, const resync::PlannedEntry& entry)
{
    // The columns keep the order of entry.columns, since addResult later fills each maximum by its
    // index.
    Json columns = Json::array();
    for (const resync::PlannedColumn& column : entry.columns)
        columns.push_back({{"table", column.tie.table},
                           {"column", column.tie.column},
                           {"source", sourceName(column.tie.source)},
                           {"maximum", nullptr}});
    // Why a run may only raise it: each use that no reading proves harmless.
    Json doubts = Json::array();
    for (const ties::TieDoubt& doubt : entry.doubts)
        doubts.push_back({{"code", doubtCode(doubt.kind)},
                          {"objectKind", doubtObjectKind(doubt.objectType)},
                          {"object", doubt.object},
                          {"text", doubtText(doubt)}});
    // ordered_json keeps insertion order, so the fields print in the order given here. The nulls
    // at the end are what addResult or recordedEntry overwrites; a new result field needs its null
    // here too, or entries that were not read would lack it.
    return {{"position", position},
            {"generator", entry.generator},
            {"table", entry.table()},
            {"column", entry.column()},
            {"source", sourceName(entry.source)},
            {"mayLower", entry.mayLower},
            {"step", entry.increment},
            {"downward", entry.downward},
            {"columns", std::move(columns)},
            {"doubts", std::move(doubts)},
            {"before", nullptr},
            {"maximum", nullptr},
            {"maximumBeyondRange", nullptr},
            {"read", nullptr},
            {"state", nullptr},
            {"action", nullptr},
            {"after", nullptr},
            {"rangeUsed", nullptr},
            {"findings", nullptr},
            {"error", nullptr}};
}

// Expects the object entryOf built from this same entry: it overwrites that object's nulls and
// reaches into its columns array. Exactly one of maximum and maximumBeyondRange gets a value, and
// the other keeps its null.
void addResult(Json& json, const resync::PlannedEntry& entry, const resync::EntryResult& result)
{
    json["before"] = result.before;
    // A maximum beyond a generator's range goes as its digits, which no JSON
    // reader need take as a 64-bit number.
    if (result.maximumBeyondRange)
        json["maximumBeyondRange"] = *result.maximumBeyondRange;
    else
        json["maximum"] = result.maximum;
    json["read"] = result.read == resync::MaximumRead::index ? "index" : "scan";
    json["state"] = stateWord(result.state);
    // An entry that was read but needed no change says "nenhuma", so a null action is left to mean
    // that the entry has no result.
    const std::string action = actionWords(result);
    json["action"] = action.empty() ? "nenhuma" : action;
    json["after"] = result.after;
    if (result.rangeUsed) json["rangeUsed"] = *result.rangeUsed;
    // The maximum at index i belongs to the column at index i, so columnMaxima must follow the
    // order of entry.columns and be no longer. Indexing a JSON array past its end would grow it
    // with elements that have no table or column.
    for (std::size_t i = 0; i < result.columnMaxima.size(); ++i) json["columns"][i]["maximum"] = result.columnMaxima[i];
    // Becomes an array even with nothing to report: [] says the entry was judged and nothing was
    // found, null that it was never judged.
    json["findings"] = Json::array();
    for (const resync::Finding& finding : result.findings)
        json["findings"].push_back(
            {{"code", findingCode(finding.kind)}, {"message", findingText(entry, result, finding)}});
}

Json recordedEntry(const RecordedEntry& recorded)
{
    Json json = entryOf(recorded.position, recorded.entry);
    if (recorded.outcome == Outcome::done) {
        addResult(json, recorded.entry, recorded.result);
        return json;
    }
    // Without a result there is no generator state to give, so the same field carries the
    // outcome's word instead.
    json["state"] = outcomeWord(recorded.outcome);
    switch (recorded.outcome) {
    // A done entry has already returned above; its case is here so that the switch names each
    // outcome. An absent generator is no failure: its error stays null and the state alone tells
    // it.
    case Outcome::done:
    case Outcome::absent: break;
    // The statement that failed, as sent: no statement carries a password.
    case Outcome::failed:
        json["error"] = {
            {"kind", failureKind(recorded.failure)},
            {"message", resync::withLineBreaks(recorded.failureText)},
            {"statement", recorded.failedStatement.empty() ? Json(nullptr) : Json(recorded.failedStatement)}};
        break;
    case Outcome::notTried:
        json["error"] = {
            {"kind", "not-tried"}, {"message", "a conexão caiu antes deste generator"}, {"statement", nullptr}};
        break;
    case Outcome::inDoubt:
        // Where the value the generator holds is known despite the doubt, it goes in "after",
        // while "before" stays null.
        if (recorded.held) json["after"] = *recorded.held;
        json["error"] = {{"kind", "in-doubt"}, {"message", inDoubtWords(recorded.held)}, {"statement", nullptr}};
        break;
    }
    return json;
}

Json summaryOf(const resync::RunSummary& summary)
{
    return {{"handled", summary.handled},
            {"lagging", summary.lagging},
            {"ahead", summary.ahead},
            {"inLine", summary.inLine},
            {"failed", summary.failed},
            {"raised", summary.raised},
            {"lowered", summary.lowered},
            {"notTried", summary.notTried},
            {"inDoubt", summary.inDoubt},
            {"absent", summary.absent},
            {"nearRangeEnd", summary.nearRangeEnd},
            {"atRangeEnd", summary.atRangeEnd},
            {"untied", summary.untied},
            {"listsSchema", summary.listsSchema},
            {"interrupted", summary.interrupted}};
}

}  // namespace

void writeJson(const Rendering& rendering, std::ostream& out, std::ostream&)
{
    const RunRecord& record = rendering.record;
    const Options& options = rendering.options;
    // Checked before the first byte is written, so a run without an end leaves the output empty
    // rather than holding half a document.
    if (!record.ended()) return;
    // Every field in every document, null where this run never learnt it: a
    // start that failed has no server, no entries and no summary.
    Json document;
    document["program"] = "quelvarn-cli";
    document["version"] = QUELVARN_VERSION;
    document["mode"] = options.modeName();
    document["raiseOnly"] = options.raiseOnly;
    document["server"] = record.connectedTo ? Json(record.connectedTo->server) : Json(nullptr);
    document["folder"] = record.connectedTo ? Json(record.connectedTo->folder) : Json(nullptr);
    document["otherAttachments"] = record.otherAttachments ? Json(*record.otherAttachments) : Json(nullptr);
    document["startFailure"] = nullptr;
    document["entries"] = Json::array();
    document["unmatched"] = nullptr;
    document["unquotable"] = nullptr;
    document["runFailure"] = nullptr;
    document["summary"] = nullptr;
    // A failed start leaves entries as an empty array and summary as null, so the two kinds of
    // document differ in values and not in fields.
    if (record.startFailure) {
        document["startFailure"] = {{"kind", startFailureNames(record.startFailure->failure).json},
                                    {"message", resync::withLineBreaks(record.startFailure->text)}};
    } else {
        for (const RecordedEntry& recorded : record.entries) document["entries"].push_back(recordedEntry(recorded));
        // Left null where the ties were not read, so that a reader can tell "nothing unmatched"
        // from "never looked".
        if (record.tiesRead) {
            document["unmatched"] = record.untied;
            document["unquotable"] = record.unquotable;
        }
        if (record.brokenText)
            document["runFailure"] = {{"kind", "unexpected"},
                                      {"message", resync::withLineBreaks(runBrokenText(
                                                      record.summary->handled, record.total, *record.brokenText))}};
        // Dereferenced without a test, here and for runFailure above: this branch counts on a
        // record that has ended without a start failure to hold a summary.
        document["summary"] = summaryOf(*record.summary);
    }
    // Has to come after the last field is set and before dump, which by default throws on a string
    // that is not valid UTF-8.
    makeTextsValid(document);
    out << document.dump(2) << "\n";
}

}  // namespace qv::cli
