#include "cli/CommandLine.h"

#include "Version.h"
#include "cli/Options.h"
#include "cli/Reports.h"
#include "resync/ResyncSession.h"
#include "resync/StopSignals.h"
#include "settings/DatabaseLocation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace qv::cli {
namespace {

using resync::SetPolicy;

resync::RunOptions runOptionsFor(const Options& options)
{
    return {options.raiseOnly ? SetPolicy::raiseOnly : SetPolicy::always, options.changesGenerators(), true, true, true,
            options.all};
}

settings::InstallFiles installFiles(const Options& options)
{
    if (!options.ini) return settings::InstallFiles::besideExecutable();
    return settings::InstallFiles::forSettingsFile(std::filesystem::u8path(*options.ini));
}

std::string quoted(const std::filesystem::path& path)
{
    return "\"" + settings::pathText(path) + "\"";
}

// What USUALG.ini lacks or holds wrong, said before any connection is tried.
std::optional<std::string> settingsProblem(const settings::InstallFiles& files, bool givenByIni)
{
    const std::string file = quoted(files.settingsFile);
    switch (settings::missingSetting(files)) {
    case settings::MissingSetting::file:
        return "USUALG.ini não localizado: " + file +
               (givenByIni ? ". Confira o caminho dado em --ini."
                           : ". Rode o programa pela pasta da instalação (um link para ele ao lado do USUALG.ini) "
                             "ou diga o arquivo com --ini.");
    case settings::MissingSetting::section:
        return file + " não tem a seção [BASE]. Ponha nela DIR=, a pasta do banco DATAGES.FDB com a barra no fim, "
                      "e LOCAL=, o servidor (vazio para este computador).";
    case settings::MissingSetting::folderKey:
        return file + " não tem a chave DIR na seção [BASE]: a pasta do banco DATAGES.FDB, com a barra no fim.";
    case settings::MissingSetting::none: break;
    }
    const std::string server = settings::readDatabaseLocation(files)->server;
    if (!server.empty() && !settings::isServerAddress(server))
        return "LOCAL=" + server + " em " + file +
               " não é um endereço de servidor: use host ou host/porta (por exemplo 192.168.0.10/3050; um endereço "
               "IPv6 entre colchetes). Vazio, o banco é aberto neste computador.";
    return std::nullopt;
}

// The shell's convention for a process ended by a signal.
int stoppedBy(int signal)
{
    return 128 + signal;
}

int exitStatus(const Options& options, const resync::RunSummary& summary)
{
    if (summary.failed > 0) return someEntryFailed;
    if (options.mode == Mode::check && (summary.lagging > 0 || summary.atRangeEnd > 0)) return someGeneratorLags;
    return allSucceeded;
}

// A report that could not be written wholly (a full disk, a closed pipe) is
// no success, whatever the run did.
int checkedOutput(int status, const Options& options, std::ostream& out, std::ostream& err)
{
    errno = 0;
    out.flush();
    if (out) return status;
    // The cause is known only when this last write is the one that failed.
    const int cause = errno;
    err << "quelvarn-cli: não foi possível escrever a saída"
        << (cause != 0 ? std::string(" (") + std::strerror(cause) + ")" : std::string())
        << ": o relatório está incompleto. "
        << (options.changesGenerators() ? "O trabalho no banco foi até o fim. " : "")
        << "Sem isso, o código de saída seria " << status << ".\n";
    return outputFailed;
}

// A stop signal outranks everything; the reports have the last word on the rest.
int finished(int status, const Options& options, const Report& report, std::ostream& out, std::ostream& err)
{
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    return report.exitStatus(checkedOutput(status, options, out, err));
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool showProgress)
{
    const auto parsed = parseOptions(arguments);
    if (const auto* wrong = std::get_if<UsageError>(&parsed)) {
        // A monitoring system reads a check it cannot run as UNKNOWN.
        if (std::find(arguments.begin(), arguments.end(), "--nagios") != arguments.end())
            return nagiosUsageError(wrong->message, out);
        err << "quelvarn-cli: " << wrong->message << "\n" << usageText;
        return usageError;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        out << usageText;
        return checkedOutput(allSucceeded, options, out, err);
    }
    if (options.version) {
        out << "quelvarn-cli " QUELVARN_VERSION "\n";
        return checkedOutput(allSucceeded, options, out, err);
    }

    const std::unique_ptr<Report> report = reportFor(options, out, err, showProgress);
    const settings::InstallFiles files = installFiles(options);
    if (const auto problem = settingsProblem(files, options.ini.has_value())) {
        report->startFailed(resync::StartFailure::settingsFile, *problem);
        return finished(startFailed, options, *report, out, err);
    }
    resync::ResyncSession session(*report, db::Transactions::keptForRun);
    if (!session.start(files)) return finished(startFailed, options, *report, out, err);
    if (resync::stopSignal() != 0) return finished(allSucceeded, options, *report, out, err);

    if (options.changesGenerators() && !session.location().server.empty()) {
        try {
            report->otherAttachments(session.otherAttachments());
        } catch (const std::exception&) {
            // Counting is advice; a server that refuses it does not stop the run.
        }
    }
    return finished(exitStatus(options, session.run(runOptionsFor(options))), options, *report, out, err);
}

std::unique_ptr<Report> reportFor(const Options& options, std::ostream& out, std::ostream& err, bool showProgress)
{
    std::vector<std::unique_ptr<Report>> reports;
    // The textfile first: the report on standard output has the last word on the status.
    if (options.prometheus) reports.push_back(prometheusTextfile(*options.prometheus, err));
    if (options.json) reports.push_back(jsonReport(options, out));
    else if (options.mode == Mode::sql) reports.push_back(sqlScript(options, out, err));
    else if (options.nagios) reports.push_back(nagiosReport(out));
    else reports.push_back(terminalReport(options, out, err, showProgress));
    return reportSet(std::move(reports));
}

}  // namespace qv::cli
