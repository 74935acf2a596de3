/*
 * Lets several reports follow one run as if they were one. Each event is passed on to the reports
 * in the order they were given, before the call returns, and the exit status is handed through
 * them in that same order. Callers get the combination from reportSet and see only the Report
 * interface.
 */
#include "cli/Reports.h"

namespace qv::cli {
namespace {

using resync::CatalogueEntry;

class ReportSet : public Report {
public:
    // Takes ownership of the reports, which live as long as the set. None may be null, since each
    // event calls through the pointers without a test.
    explicit ReportSet(std::vector<std::unique_ptr<Report>> reports) : reports_(std::move(reports)) {}

    void startFailed(resync::StartFailure failure, const std::string& text) override
    {
        for (auto& report : reports_) report->startFailed(failure, text);
    }
    void connected(const std::string& server, const std::string& folder) override
    {
        for (auto& report : reports_) report->connected(server, folder);
    }
    void otherAttachments(int count) override
    {
        for (auto& report : reports_) report->otherAttachments(count);
    }
    void runStarted(int total) override
    {
        for (auto& report : reports_) report->runStarted(total);
    }
    void entryStarted(int position, const CatalogueEntry& entry) override
    {
        for (auto& report : reports_) report->entryStarted(position, entry);
    }
    void entryFailed(const CatalogueEntry& entry, resync::EntryFailure failure, const std::string& text) override
    {
        for (auto& report : reports_) report->entryFailed(entry, failure, text);
    }
    void entryDone(const CatalogueEntry& entry, const resync::EntryResult& result) override
    {
        for (auto& report : reports_) report->entryDone(entry, result);
    }
    void entryFinished(const CatalogueEntry& entry) override
    {
        for (auto& report : reports_) report->entryFinished(entry);
    }
    void entryNotTried(int position, const CatalogueEntry& entry) override
    {
        for (auto& report : reports_) report->entryNotTried(position, entry);
    }
    void entryAbsent(int position, const CatalogueEntry& entry) override
    {
        for (auto& report : reports_) report->entryAbsent(position, entry);
    }
    void generatorsUnmatched(const std::vector<std::string>& untied,
                             const std::vector<std::string>& unquotable) override
    {
        for (auto& report : reports_) report->generatorsUnmatched(untied, unquotable);
    }
    void runFinished(const resync::RunSummary& summary) override
    {
        for (auto& report : reports_) report->runFinished(summary);
    }
    // Each report in turn, the last one's word final.
    int exitStatus(int usual) const override
    {
        // A chain, not a maximum: each report receives what the one before it returned and may
        // keep or replace it. If the usual status is 0 and the first report answers 3, the second
        // is asked with 3. An empty set returns the usual status unchanged.
        int status = usual;
        for (const auto& report : reports_) status = report->exitStatus(status);
        return status;
    }

private:
    std::vector<std::unique_ptr<Report>> reports_;
};

}  // namespace

std::unique_ptr<Report> reportSet(std::vector<std::unique_ptr<Report>> reports)
{
    // A single report needs no wrapper and is handed back itself; the move is required because
    // front() names an element of the vector. An empty vector gives a set that ignores events.
    if (reports.size() == 1) return std::move(reports.front());
    return std::make_unique<ReportSet>(std::move(reports));
}

}  // namespace qv::cli
