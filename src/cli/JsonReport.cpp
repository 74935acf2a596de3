#include "Version.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"

#include <nlohmann/json.hpp>

namespace qv::cli {
namespace {

using resync::CatalogueEntry;

const char* failureKind(resync::EntryFailure failure)
{
    switch (failure) {
    case resync::EntryFailure::connectionLost: return "connection-lost";
    case resync::EntryFailure::statementFailed: return "statement-failed";
    case resync::EntryFailure::valueRefused: return "value-refused";
    }
    return "";
}

const char* startFailureKind(resync::StartFailure failure)
{
    switch (failure) {
    case resync::StartFailure::settingsFile: return "settings-file";
    case resync::StartFailure::passwordFile: return "password-file";
    case resync::StartFailure::connection: return "connection";
    }
    return "";
}

nlohmann::ordered_json entryOf(int position, const CatalogueEntry& entry)
{
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();
    for (const resync::TiedColumn& column : entry.columns)
        columns.push_back({{"table", column.table}, {"column", column.column}, {"source", sourceName(column.source)}});
    return {{"position", position}, {"generator", entry.generator}, {"table", entry.table},
            {"column", columnOf(entry)}, {"source", sourceName(entry.source)}, {"columns", std::move(columns)}};
}

// One JSON document, written when the run or the start has ended.
class JsonReport : public Report {
public:
    JsonReport(const Options& options, std::ostream& out) : options_(options), out_(out)
    {
        document_["program"] = "quelvarn-cli";
        document_["version"] = QUELVARN_VERSION;
        document_["mode"] = options.modeName();
        document_["raiseOnly"] = options.raiseOnly;
    }

    void otherAttachments(int count) override { document_["otherAttachments"] = count; }
    void startFailed(resync::StartFailure failure, const std::string& text) override
    {
        document_["startFailure"] = {{"kind", startFailureKind(failure)}, {"message", resync::withLineBreaks(text)}};
        write();
    }
    void connected(const std::string& server, const std::string& folder) override
    {
        document_["server"] = server;
        document_["folder"] = folder;
    }
    void runStarted(int) override { document_["entries"] = nlohmann::ordered_json::array(); }
    void entryStarted(int position, const CatalogueEntry& entry) override { current_ = entryOf(position, entry); }
    void entryFailed(const CatalogueEntry&, resync::EntryFailure failure, const std::string& text) override
    {
        current_["error"] = {{"kind", failureKind(failure)}, {"message", resync::withLineBreaks(text)}};
    }
    void entryDone(const CatalogueEntry& entry, const resync::EntryResult& result) override
    {
        current_["before"] = *result.before;
        current_["maximum"] = result.maximum;
        current_["read"] = result.read == resync::MaximumRead::index ? "index" : "scan";
        current_["state"] = stateWord(*result.state());
        const std::string action = actionWords(result, options_);
        current_["action"] = action.empty() ? "nenhuma" : action;
        current_["after"] = result.after;
        current_["rangeUsed"] = result.rangeUsed ? nlohmann::ordered_json(*result.rangeUsed) : nullptr;
        for (std::size_t i = 0; i < result.columnMaxima.size(); ++i)
            current_["columns"][i]["maximum"] = result.columnMaxima[i];
        current_["findings"] = nlohmann::ordered_json::array();
        for (const Finding& finding : findingsOf(entry, result))
            current_["findings"].push_back({{"code", finding.code}, {"message", finding.text}});
        current_["error"] = nullptr;
    }
    void entryAbsent(int position, const CatalogueEntry& entry) override
    {
        nlohmann::ordered_json absent = entryOf(position, entry);
        absent["state"] = "ausente";
        absent["error"] = nullptr;
        document_["entries"].push_back(std::move(absent));
    }
    void generatorsUnmatched(const std::vector<std::string>& untied,
                             const std::vector<std::string>& unquotable) override
    {
        document_["unmatched"] = untied;
        document_["unquotable"] = unquotable;
    }
    void entryFinished(const CatalogueEntry&) override { document_["entries"].push_back(std::move(current_)); }
    void entryNotTried(int position, const CatalogueEntry& entry) override
    {
        nlohmann::ordered_json untried = entryOf(position, entry);
        untried["error"] = {{"kind", "not-tried"}, {"message", "a conexão caiu antes deste generator"}};
        document_["entries"].push_back(std::move(untried));
    }
    void runFinished(const resync::RunSummary& summary) override
    {
        document_["summary"] = {{"handled", summary.handled}, {"lagging", summary.lagging},
                                {"ahead", summary.ahead},     {"inLine", summary.inLine},
                                {"failed", summary.failed},   {"raised", summary.raised},
                                {"lowered", summary.lowered}, {"notTried", summary.notTried},
                                {"absent", summary.absent},   {"nearRangeEnd", summary.nearRangeEnd},
                                {"atRangeEnd", summary.atRangeEnd},
                                {"interrupted", summary.interrupted}};
        write();
    }

private:
    void write() { out_ << document_.dump(2) << "\n"; }

    const Options& options_;
    std::ostream& out_;
    nlohmann::ordered_json document_;
    nlohmann::ordered_json current_;
};

}  // namespace

std::unique_ptr<Report> jsonReport(const Options& options, std::ostream& out)
{
    return std::make_unique<JsonReport>(options, out);
}

}  // namespace qv::cli
