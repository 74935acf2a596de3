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
    if (json.is_string())
        json = db::validUtf8(json.get_ref<const std::string&>());
    else if (json.is_structured())
        for (Json& element : json) makeTextsValid(element);
}
using Outcome = RecordedEntry::Outcome;

const char* failureKind(resync::EntryFailure failure)
{
    switch (failure) {
    case resync::EntryFailure::connectionLost: return "connection-lost";
    case resync::EntryFailure::statementFailed: return "statement-failed";
    case resync::EntryFailure::valueRefused: return "value-refused";
    }
    return "";
}

Json entryOf(int position, const resync::PlannedEntry& entry)
{
    Json columns = Json::array();
    for (const resync::PlannedColumn& column : entry.columns)
        columns.push_back(
            {{"table", column.tie.table}, {"column", column.tie.column}, {"source", sourceName(column.tie.source)}});
    // Why a run may only raise it: each use that no reading proves harmless.
    Json doubts = Json::array();
    for (const resync::TieDoubt& doubt : entry.doubts)
        doubts.push_back({{"code", doubtCode(doubt.kind)},
                          {"objectKind", doubtObjectKind(doubt.objectType)},
                          {"object", doubt.object},
                          {"text", doubtText(doubt)}});
    return {{"position", position},       {"generator", entry.generator},       {"table", entry.table()},
            {"column", entry.column()},   {"source", sourceName(entry.source)}, {"mayLower", entry.mayLower},
            {"step", entry.increment},    {"downward", entry.downward},         {"columns", std::move(columns)},
            {"doubts", std::move(doubts)}};
}

void addResult(Json& json, const resync::PlannedEntry& entry, const resync::EntryResult& result)
{
    json["before"] = result.before;
    // A maximum beyond a generator's range goes as its digits, which no JSON
    // reader need take as a 64-bit number.
    json["maximum"] = result.maximumBeyondRange ? Json(nullptr) : Json(result.maximum);
    json["maximumBeyondRange"] = result.maximumBeyondRange ? Json(*result.maximumBeyondRange) : Json(nullptr);
    json["read"] = result.read == resync::MaximumRead::index ? "index" : "scan";
    json["state"] = stateWord(result.state);
    const std::string action = actionWords(result);
    json["action"] = action.empty() ? "nenhuma" : action;
    json["after"] = result.after;
    json["rangeUsed"] = result.rangeUsed ? Json(*result.rangeUsed) : nullptr;
    for (std::size_t i = 0; i < result.columnMaxima.size(); ++i) json["columns"][i]["maximum"] = result.columnMaxima[i];
    json["findings"] = Json::array();
    for (const resync::Finding& finding : result.findings)
        json["findings"].push_back(
            {{"code", findingCode(finding.kind)}, {"message", findingText(entry, result, finding)}});
    json["error"] = nullptr;
}

Json recordedEntry(const RecordedEntry& recorded)
{
    Json json = entryOf(recorded.position, recorded.entry);
    switch (recorded.outcome) {
    case Outcome::done: addResult(json, recorded.entry, recorded.result); break;
    case Outcome::failed:
        json["error"] = {{"kind", failureKind(recorded.failure)},
                         {"message", resync::withLineBreaks(recorded.failureText)}};
        break;
    case Outcome::absent:
        json["state"] = "ausente";
        json["error"] = nullptr;
        break;
    case Outcome::notTried:
        json["error"] = {{"kind", "not-tried"}, {"message", "a conexão caiu antes deste generator"}};
        break;
    case Outcome::inDoubt:
        json["state"] = "em dúvida";
        json["after"] = recorded.held ? Json(*recorded.held) : Json(nullptr);
        json["error"] = {{"kind", "in-doubt"}, {"message", inDoubtWords(recorded.held)}};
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

void writeJson(const RunRecord& record, const Options& options, std::ostream& out)
{
    if (!record.ended()) return;
    Json document;
    document["program"] = "quelvarn-cli";
    document["version"] = QUELVARN_VERSION;
    document["mode"] = options.modeName();
    document["raiseOnly"] = options.raiseOnly;
    if (record.connectedTo) {
        document["server"] = record.connectedTo->server;
        document["folder"] = record.connectedTo->folder;
    }
    if (record.otherAttachments) document["otherAttachments"] = *record.otherAttachments;
    if (record.startFailure) {
        document["startFailure"] = {{"kind", startFailureNames(record.startFailure->failure).json},
                                    {"message", resync::withLineBreaks(record.startFailure->text)}};
    } else {
        document["entries"] = Json::array();
        for (const RecordedEntry& recorded : record.entries) document["entries"].push_back(recordedEntry(recorded));
        if (record.tiesRead) {
            document["unmatched"] = record.untied;
            document["unquotable"] = record.unquotable;
        }
        if (record.brokenText)
            document["runFailure"] = {{"kind", "unexpected"},
                                      {"message", resync::withLineBreaks(runBrokenText(
                                                      record.summary->handled, record.total, *record.brokenText))}};
        document["summary"] = summaryOf(*record.summary);
    }
    makeTextsValid(document);
    out << document.dump(2) << "\n";
}

}  // namespace qv::cli
