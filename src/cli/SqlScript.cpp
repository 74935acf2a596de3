#include "Version.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"

namespace qv::cli {
namespace {

using resync::CatalogueEntry;

// The statements a run would execute: a script for review or for isql-fb.
// Failed entries become comments.
class SqlScript : public Report {
public:
    SqlScript(const Options& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err)
    {
    }

    void startFailed(resync::StartFailure, const std::string& text) override
    {
        err_ << resync::withLineBreaks(text) << "\n";
    }
    void connected(const std::string& server, const std::string& folder) override
    {
        out_ << "-- quelvarn-cli " QUELVARN_VERSION " --sql" << (options_.raiseOnly ? " --raise-only" : "") << "\n";
        if (options_.raiseOnly)
            out_ << "-- Eleva cada generator atrasado pela diferença até o maior valor da sua coluna, lido quando\n"
                    "-- o comando roda; nunca reduz. Seguro com o sistema em uso.\n";
        else
            out_ << "-- Leva cada generator ao maior valor da sua coluna lido agora. Não rode com o sistema em\n"
                    "-- uso: um valor entregue depois desta leitura pode ser entregue de novo. Com o sistema em\n"
                    "-- uso, gere o script com --sql --raise-only.\n";
        out_ << "-- servidor: " << (server.empty() ? "(este computador)" : server) << "  pasta: " << folder << "\n";
        if (options_.raiseOnly) out_ << "SET TERM ^ ;\n";
    }
    void otherAttachments(int) override {}
    void runStarted(int) override {}
    void entryStarted(int, const CatalogueEntry&) override {}
    void entryFailed(const CatalogueEntry& entry, resync::EntryFailure, const std::string& text) override
    {
        out_ << "-- " << entry.generator << ": falhou: " << oneLine(text) << "\n";
        err_ << resync::withLineBreaks(entryFailureText(options_, entry, text)) << "\n";
    }
    void entryDone(const CatalogueEntry& entry, const resync::EntryResult& result) override
    {
        if (options_.raiseOnly && *result.before >= result.maximum) return;
        // A generator only the database ties is changed by a run with --all alone.
        if (!runChanges(entry, options_)) out_ << "-- " << entry.generator << ": só com --all: ";
        out_ << result.statement << (options_.raiseOnly ? "^" : ";") << "\n";
    }
    void entryFinished(const CatalogueEntry&) override {}
    void entryNotTried(int, const CatalogueEntry& entry) override
    {
        out_ << "-- " << entry.generator << ": não tentado\n";
    }
    void runFinished(const resync::RunSummary&) override
    {
        if (options_.raiseOnly) out_ << "SET TERM ; ^\n";
        out_ << "COMMIT;\n";
    }

private:
    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace

std::unique_ptr<Report> sqlScript(const Options& options, std::ostream& out, std::ostream& err)
{
    return std::make_unique<SqlScript>(options, out, err);
}

}  // namespace qv::cli
