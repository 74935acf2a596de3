#include "cli/CommandLine.h"

#include "Version.h"
#include "resync/Catalogue.h"
#include "resync/ResyncSession.h"
#include "resync/Statements.h"
#include "resync/StopSignals.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace qv::cli {
namespace {

using resync::CatalogueEntry;
using resync::EntryAction;
using resync::EntryFailure;
using resync::EntryResult;
using resync::GeneratorState;
using resync::RunSummary;
using resync::SetPolicy;
using resync::StartFailure;

constexpr const char* usage =
    "Uso: quelvarn-cli [--ini ARQUIVO] [--dry-run | --check | --sql] [--raise-only] [--json]\n"
    "Acerta os generators do banco DATAGES.FDB pelo maior valor de suas tabelas.\n"
    "\n"
    "  --ini ARQUIVO  USUALG.ini de outra instalação (quelvarn.conf ao lado dele)\n"
    "  --dry-run      não altera nada: mostra cada generator, o maior valor da sua\n"
    "                 coluna e se está atrasado, adiantado ou em dia\n"
    "  --check        como --dry-run; a saída 3 diz que algum generator está atrasado\n"
    "  --sql          não altera nada: imprime os comandos que a execução faria, com\n"
    "                 os valores lidos agora, para revisão ou para o isql-fb\n"
    "  --raise-only   só eleva, pela diferença, num só comando por generator: nunca\n"
    "                 reduz e não perde valores entregues enquanto o sistema está em uso\n"
    "  --json         um documento JSON com cada generator e o resumo\n"
    "  --help         mostra esta ajuda\n"
    "  --version      mostra a versão\n"
    "\n"
    "Saída: 0 tudo certo, 1 alguma falha, 2 falha de configuração ou conexão,\n"
    "       3 (--check) algum generator atrasado, 64 uso incorreto,\n"
    "       130, 143 ou 129 interrompido por SIGINT, SIGTERM ou SIGHUP depois do generator em curso.\n";

enum class Mode { run, dryRun, check, sql };

struct Options {
    std::optional<std::string> ini;
    Mode mode = Mode::run;
    bool raiseOnly = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string message;
};

// The options, or what was wrong with them.
std::variant<Options, UsageError> parse(const std::vector<std::string>& arguments)
{
    Options options;
    int readOnlyModes = 0;
    const auto readOnly = [&](Mode mode) {
        options.mode = mode;
        ++readOnlyModes;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--dry-run") readOnly(Mode::dryRun);
        else if (argument == "--check") readOnly(Mode::check);
        else if (argument == "--sql") readOnly(Mode::sql);
        else if (argument == "--raise-only") options.raiseOnly = true;
        else if (argument == "--json") options.json = true;
        else if (argument == "--help") options.help = true;
        else if (argument == "--version") options.version = true;
        else if (argument == "--ini" && i + 1 < arguments.size()) options.ini = arguments[++i];
        else if (argument == "--ini") return UsageError{"--ini pede o caminho de um USUALG.ini"};
        else if (argument.rfind("--ini=", 0) == 0 && argument.size() > 6) options.ini = argument.substr(6);
        else if (argument == "--ini=") return UsageError{"--ini pede o caminho de um USUALG.ini"};
        else return UsageError{"opção desconhecida: " + argument};
    }
    if (readOnlyModes > 1) return UsageError{"use só uma de --dry-run, --check e --sql"};
    if (options.raiseOnly && (options.mode == Mode::dryRun || options.mode == Mode::check))
        return UsageError{"--raise-only não combina com --dry-run nem com --check"};
    if (options.json && options.mode == Mode::sql) return UsageError{"--json não combina com --sql"};
    return options;
}

bool changesGenerators(const Options& options)
{
    return options.mode == Mode::run;
}

resync::RunOptions runOptionsFor(const Options& options)
{
    if (!changesGenerators(options)) return {SetPolicy::never, true};
    return {options.raiseOnly ? SetPolicy::raiseOnly : SetPolicy::always, true};
}

const char* stateWord(GeneratorState state)
{
    switch (state) {
    case GeneratorState::lagging: return "atrasado";
    case GeneratorState::ahead: return "adiantado";
    case GeneratorState::inLine: return "em dia";
    }
    return "";
}

// What was done, in the same words as the state: raised, lowered or kept.
std::string actionWords(const EntryResult& result)
{
    if (result.action == EntryAction::none) return {};
    if (result.after > *result.before) return "elevado para " + std::to_string(result.after);
    if (result.after < *result.before) return "reduzido para " + std::to_string(result.after);
    return "mantido";
}

const char* failureKind(EntryFailure failure)
{
    switch (failure) {
    case EntryFailure::connectionLost: return "connection-lost";
    case EntryFailure::statementFailed: return "statement-failed";
    case EntryFailure::valueRefused: return "value-refused";
    }
    return "";
}

const char* startFailureKind(StartFailure failure)
{
    switch (failure) {
    case StartFailure::settingsFile: return "settings-file";
    case StartFailure::passwordFile: return "password-file";
    case StartFailure::connection: return "connection";
    }
    return "";
}

std::string columnOf(const CatalogueEntry& entry)
{
    return entry.qualifiedColumn.substr(entry.qualifiedColumn.find('.') + 1);
}

std::string summaryText(const RunSummary& summary, bool changes)
{
    std::string text;
    if (summary.interrupted)
        text = "Interrompido após " + std::to_string(summary.handled) + " de " +
               std::to_string(resync::generatorCatalogue().size()) + ". ";
    text += "Atrasados: " + std::to_string(summary.lagging) + "  Adiantados: " + std::to_string(summary.ahead) +
            "  Em dia: " + std::to_string(summary.inLine) + "  Falhas: " + std::to_string(summary.failed);
    if (changes)
        text += "  Elevados: " + std::to_string(summary.raised) + "  Reduzidos: " + std::to_string(summary.lowered);
    return text;
}

// Lines for an administrator: one per generator, failures on the error
// stream in the window's words, and on a terminal a counter in place.
class Terminal : public resync::RunListener {
public:
    Terminal(std::ostream& out, std::ostream& err, bool showProgress, bool changes)
        : out_(out), err_(err), showProgress_(showProgress), changes_(changes)
    {
    }

    void startFailed(StartFailure, const std::string& text) override { err_ << resync::withLineBreaks(text) << "\n"; }
    void connected(const std::string&, const std::string&) override {}
    void runStarted() override {}
    void entryStarted(int position, const CatalogueEntry& entry) override
    {
        if (!showProgress_) return;
        out_ << "\r\033[K[" << position << "/" << resync::generatorCatalogue().size() << "] "
             << (changes_ ? "Atualizando " : "Verificando ") << entry.generator << std::flush;
    }
    void entryFailed(const CatalogueEntry& entry, EntryFailure, const std::string& text) override
    {
        clearProgress();
        err_ << resync::withLineBreaks(resync::entryFailureText(entry.generator, text)) << "\n";
    }
    void entryDone(const CatalogueEntry& entry, const EntryResult& result) override
    {
        clearProgress();
        out_ << entry.generator << ": atual " << *result.before << ", maior valor " << result.maximum << ": "
             << stateWord(*result.state());
        if (const std::string action = actionWords(result); !action.empty()) out_ << ", " << action;
        out_ << "\n";
    }
    void entryFinished(const CatalogueEntry&) override {}
    void runFinished(const RunSummary& summary) override
    {
        clearProgress();
        out_ << summaryText(summary, changes_) << "\n";
    }

private:
    void clearProgress()
    {
        if (showProgress_) out_ << "\r\033[K" << std::flush;
    }

    std::ostream& out_;
    std::ostream& err_;
    bool showProgress_;
    bool changes_;
};

// One JSON document, written when the run or the start has ended.
class JsonReport : public resync::RunListener {
public:
    JsonReport(std::ostream& out, const char* mode) : out_(out)
    {
        document_["program"] = "quelvarn-cli";
        document_["version"] = QUELVARN_VERSION;
        document_["mode"] = mode;
    }

    void setOtherAttachments(int count) { document_["otherAttachments"] = count; }

    void startFailed(StartFailure failure, const std::string& text) override
    {
        document_["startFailure"] = {{"kind", startFailureKind(failure)}, {"message", resync::withLineBreaks(text)}};
        write();
    }
    void connected(const std::string& server, const std::string& folder) override
    {
        document_["server"] = server;
        document_["folder"] = folder;
    }
    void runStarted() override { document_["entries"] = nlohmann::ordered_json::array(); }
    void entryStarted(int position, const CatalogueEntry& entry) override
    {
        current_ = {{"position", position}, {"generator", entry.generator}, {"table", entry.table},
                    {"column", columnOf(entry)}};
    }
    void entryFailed(const CatalogueEntry&, EntryFailure failure, const std::string& text) override
    {
        current_["error"] = {{"kind", failureKind(failure)}, {"message", resync::withLineBreaks(text)}};
    }
    void entryDone(const CatalogueEntry&, const EntryResult& result) override
    {
        current_["before"] = *result.before;
        current_["maximum"] = result.maximum;
        current_["state"] = stateWord(*result.state());
        current_["action"] = result.action == EntryAction::none ? "nenhuma" : actionWords(result);
        current_["after"] = result.after;
        current_["error"] = nullptr;
    }
    void entryFinished(const CatalogueEntry&) override { document_["entries"].push_back(std::move(current_)); }
    void runFinished(const RunSummary& summary) override
    {
        document_["summary"] = {{"handled", summary.handled}, {"lagging", summary.lagging},
                                {"ahead", summary.ahead},     {"inLine", summary.inLine},
                                {"failed", summary.failed},   {"raised", summary.raised},
                                {"lowered", summary.lowered}, {"interrupted", summary.interrupted}};
        write();
    }

private:
    void write() { out_ << document_.dump(2) << "\n"; }

    std::ostream& out_;
    nlohmann::ordered_json document_;
    nlohmann::ordered_json current_;
};

// The statements a run would execute, with the values read now: a script for
// review or for isql-fb. Failed entries become comments.
class SqlScript : public resync::RunListener {
public:
    SqlScript(std::ostream& out, std::ostream& err, bool raiseOnly) : out_(out), err_(err), raiseOnly_(raiseOnly) {}

    void startFailed(StartFailure, const std::string& text) override { err_ << resync::withLineBreaks(text) << "\n"; }
    void connected(const std::string& server, const std::string& folder) override
    {
        out_ << "-- quelvarn-cli " QUELVARN_VERSION ": " << (raiseOnly_ ? "--raise-only " : "")
             << "os comandos da execução, com os valores lidos agora\n"
             << "-- servidor: " << (server.empty() ? "(este computador)" : server) << "  pasta: " << folder << "\n";
    }
    void runStarted() override {}
    void entryStarted(int, const CatalogueEntry&) override {}
    void entryFailed(const CatalogueEntry& entry, EntryFailure, const std::string& text) override
    {
        std::string firstLine = resync::withLineBreaks(text);
        firstLine = firstLine.substr(0, firstLine.find('\n'));
        out_ << "-- " << entry.generator << ": falhou: " << firstLine << "\n";
        err_ << resync::withLineBreaks(resync::entryFailureText(entry.generator, text)) << "\n";
    }
    void entryDone(const CatalogueEntry& entry, const EntryResult& result) override
    {
        if (raiseOnly_ && *result.before >= result.maximum) return;
        out_ << resync::settingStatement(entry.generator, std::to_string(result.maximum)) << ";\n";
    }
    void entryFinished(const CatalogueEntry&) override {}
    void runFinished(const RunSummary&) override { out_ << "COMMIT;\n"; }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool raiseOnly_;
};

const char* modeName(const Options& options)
{
    switch (options.mode) {
    case Mode::dryRun: return "dry-run";
    case Mode::check: return "check";
    case Mode::sql: return "sql";
    case Mode::run: break;
    }
    return options.raiseOnly ? "raise-only" : "run";
}

// The shell's convention for a process ended by a signal.
int stoppedBy(int signal)
{
    return 128 + signal;
}

settings::InstallFiles installFiles(const Options& options)
{
    if (!options.ini) return settings::InstallFiles::besideExecutable();
    return settings::InstallFiles::forSettingsFile(std::filesystem::u8path(*options.ini));
}

// A generator set while others insert can hand out a value twice; say so.
void warnOfOtherAttachments(int count, bool raiseOnly, std::ostream& err)
{
    if (count == 0) return;
    err << "Atenção: há " << count << (count == 1 ? " outra conexão" : " outras conexões") << " a este banco. ";
    if (raiseOnly)
        err << "--raise-only eleva cada generator sem perder nem repetir os valores entregues a elas.\n";
    else
        err << "Um generator acertado enquanto outros inserem pode entregar um valor repetido; "
               "com o sistema em uso, prefira --raise-only.\n";
}

int exitStatus(const Options& options, const RunSummary& summary)
{
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    if (summary.failed > 0) return someEntryFailed;
    if (options.mode == Mode::check && summary.lagging > 0) return someGeneratorLags;
    return allSucceeded;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool showProgress)
{
    const auto parsed = parse(arguments);
    if (const auto* wrong = std::get_if<UsageError>(&parsed)) {
        err << "quelvarn-cli: " << wrong->message << "\n" << usage;
        return usageError;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        out << usage;
        return allSucceeded;
    }
    if (options.version) {
        out << "quelvarn-cli " QUELVARN_VERSION "\n";
        return allSucceeded;
    }

    Terminal terminal(out, err, showProgress, changesGenerators(options));
    JsonReport json(out, modeName(options));
    SqlScript sql(out, err, options.raiseOnly);
    resync::RunListener* shown = &terminal;
    if (options.json) shown = &json;
    else if (options.mode == Mode::sql) shown = &sql;
    resync::ResyncSession session(*shown, db::Transactions::keptForRun);
    const bool connected = session.start(installFiles(options));
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    if (!connected) return startFailed;

    if (changesGenerators(options) && !session.location().server.empty()) {
        try {
            const int others = session.otherAttachments();
            json.setOtherAttachments(others);
            if (!options.json) warnOfOtherAttachments(others, options.raiseOnly, err);
        } catch (const std::exception&) {
            // Counting is advice; a server that refuses it does not stop the run.
        }
    }
    return exitStatus(options, session.run(runOptionsFor(options)));
}

}  // namespace qv::cli
