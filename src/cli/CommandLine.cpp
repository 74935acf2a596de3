#include "cli/CommandLine.h"

#include "Version.h"
#include "cli/Options.h"
#include "cli/PluginDeadline.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "cli/RunRecord.h"
#include "db/ClientLibrary.h"
#include "resync/ResyncSession.h"
#include "resync/StopSignals.h"
#include "settings/DatabaseLocation.h"
#include "words/ClientLibraryWords.h"
#include "words/PasswordFileWords.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

namespace qv::cli {
namespace {

resync::RunKind runKindFor(const Options& options)
{
    using resync::Action;
    const Action action = options.changesGenerators() ? (options.raiseOnly ? Action::raise : Action::set)
                                                      : (options.raiseOnly ? Action::reportRaise : Action::report);
    return resync::RunKind::commandLine(action, options.all ? resync::TiedGenerators::changed
                                                            : resync::TiedGenerators::reported);
}

settings::InstallFiles installFiles(const Options& options)
{
    if (!options.ini) return settings::InstallFiles::besideExecutable();
    return settings::InstallFiles::forSettingsFile(settings::pathFromText(*options.ini));
}

std::string quoted(const std::filesystem::path& path)
{
    return "\"" + settings::pathText(path) + "\"";
}

// What USUALG.ini lacks or holds wrong, said before any connection is tried.
std::optional<std::string> settingsProblem(const settings::InstallFiles& files, const settings::DatabaseSettings& read,
                                           bool givenByIni)
{
    const std::string file = quoted(files.settingsFile);
    switch (read.missing) {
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
    if (read.nulByte)
        return file + " " + printableName(words::nulByteWords(*read.nulByte)) +
               ": salve-o de novo como texto, sem esse byte.";
    const std::string& server = read.location.server;
    if (!server.empty() && !settings::isServerAddress(server))
        return "LOCAL=" + printableName(server) + " em " + file +
               " não é um endereço de servidor: use host ou host/porta (por exemplo 192.168.0.10/3050; um endereço "
               "IPv6 entre colchetes). Vazio, o banco é aberto neste computador.";
    return std::nullopt;
}

// The installation's name where none is given: its folder's.
std::string installationName(const settings::InstallFiles& files)
{
    // Made absolute and plain first: started as ./quelvarn-cli, the folder is named, never ".".
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(files.settingsFile, error);
    const std::filesystem::path folder = (error ? files.settingsFile : absolute).lexically_normal().parent_path();
    const std::string name = settings::pathText(folder.filename());
    return name.empty() ? "/" : name;
}

// A plugin that has not ended within -t seconds says UNKNOWN and ends, as
// the monitoring system would otherwise kill it without a word.
void endAsUnknownAfter(int seconds, const std::string& instance)
{
    sayAndEndAfter(seconds,
                   "QUELVARN UNKNOWN - " + pluginName(instance) + ": o check não terminou em " +
                       std::to_string(seconds) + " s (-t)",
                   static_cast<int>(PluginStatus::unknown));
}

// The shell's convention for a process ended by a signal.
int stoppedBy(int signal)
{
    return 128 + signal;
}

// A check says a lag even where other entries failed: the lag is what hands
// out a stored key next.
int exitStatus(const Options& options, const resync::RunSummary& summary)
{
    // However the start ended, nothing was changed.
    if (summary.notStarted) return *summary.notStarted == resync::StartFailure::turn ? turnNotCome : startFailed;
    if (options.mode == Mode::check && (summary.lagging > 0 || summary.atRangeEnd > 0)) return someGeneratorLags;
    if (summary.failed > 0 || summary.inDoubt > 0) return someEntryFailed;
    return allSucceeded;
}

// A report that could not be written wholly (a full disk, a closed pipe) is
// no success, whatever the run did.
// ranChanges: a run that changes generators went through the database.
int checkedOutput(int status, bool ranChanges, std::ostream& out, std::ostream& err)
{
    // The system's cause is the one the failing write left: this last one, or
    // the one before it that already failed the stream (a document written
    // whole before this flush).
    int cause = errno;
    if (out) {
        errno = 0;
        out.flush();
        if (out) return status;
        cause = errno;
    }
    err << "quelvarn-cli: não foi possível escrever a saída"
        << (cause != 0 ? std::string(" (") + std::strerror(cause) + ")" : std::string())
        << ": o relatório está incompleto. " << (ranChanges ? "O trabalho no banco foi até o fim. " : "")
        << "Sem isso, o código de saída seria " << status << ".\n";
    return outputFailed;
}

// The outputs drawn from the record once the run has ended, then the exit
// status by one rule: a monitoring plugin speaks its own statuses alone (its
// line says a stop), UNKNOWN for a check whose output failed; otherwise a
// stop signal outranks everything, and an output that could not be written
// wholly is no success.
int finished(int status, const Options& options, const RunRecord& record, std::ostream& out, std::ostream& err,
             std::chrono::steady_clock::time_point started)
{
    const CheckModel model = checkModelFor(record, options);
    Rendering rendering{
        record, model, options, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), {}};
    if (options.prometheus && record.ended()) {
        rendering.textfileFailure = writeTextfile(
            *options.prometheus, prometheusMetrics(rendering, static_cast<long long>(std::time(nullptr))));
        if (rendering.textfileFailure) err << "quelvarn-cli: " << *rendering.textfileFailure << "\n";
    }
    const OutputRule& output = options.output();
    if (output.render) output.render(rendering, out, err);  // the terminal's lines were told as the run went

    // A plugin's status is the one its line says (UNKNOWN where the textfile
    // failed), a stop signal's too: a monitoring system reads 0 to 3 alone.
    if (output.pluginStatuses) {
        const int said = static_cast<int>(pluginStatusOf(rendering));
        return checkedOutput(said, false, out, err) == outputFailed ? static_cast<int>(PluginStatus::unknown) : said;
    }
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    status = checkedOutput(status, options.changesGenerators() && record.summary.has_value(), out, err);
    return rendering.textfileFailure ? outputFailed : status;
}

// The terminal's lines are told as the run goes; every other output waits for the record.
std::unique_ptr<resync::RunListener> liveReportFor(const Options& options, std::ostream& out, std::ostream& err,
                                                   bool showProgress)
{
    if (options.output().render) return nullptr;
    return terminalReport(options, out, err, showProgress && !options.quiet);
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool showProgress)
{
    const auto parsed = parseOptions(arguments);
    if (const auto* wrong = std::get_if<UsageError>(&parsed)) {
        // A monitoring system reads a check it cannot run as UNKNOWN.
        if (namesThePlugin(arguments)) return static_cast<int>(nagiosUnknown("uso incorreto: " + wrong->message, out));
        err << "quelvarn-cli: " << wrong->message << "\n" << usageText();
        return usageError;
    }
    Options options = std::get<Options>(parsed);
    if (options.help) {
        out << usageText();
        return checkedOutput(allSucceeded, false, out, err);
    }
    if (options.version) {
        out << "quelvarn-cli " QUELVARN_VERSION "\n";
        if (const auto client = db::clientLibraryChoice()) out << words::clientLibraryLine(*client) << "\n";
        return checkedOutput(allSucceeded, false, out, err);
    }

    const auto started = std::chrono::steady_clock::now();
    const settings::InstallFiles files = installFiles(options);
    if (!options.instance) options.instance = installationName(files);
    if (options.timeoutSeconds) endAsUnknownAfter(*options.timeoutSeconds, *options.instance);
    const std::unique_ptr<resync::RunListener> live = liveReportFor(options, out, err, showProgress);
    RunRecorder recorder(live.get());
    const settings::DatabaseSettings read = settings::readDatabaseSettings(files);
    if (const auto problem = settingsProblem(files, read, options.ini.has_value())) {
        recorder.startFailed(resync::StartFailure::settingsFile, {std::monostate{}, *problem});
        return finished(startFailed, options, recorder.record(), out, err, started);
    }
    resync::ResyncSession session(recorder, db::Transactions::keptForRun);
    if (!session.start(files, read)) return finished(startFailed, options, recorder.record(), out, err, started);
    if (resync::stopSignal() != 0) return finished(allSucceeded, options, recorder.record(), out, err, started);

    if (options.changesGenerators() && !session.location().server.empty()) session.countOtherAttachments();
    const resync::RunSummary summary = session.run(runKindFor(options));
    return finished(exitStatus(options, summary), options, recorder.record(), out, err, started);
}

}  // namespace qv::cli
