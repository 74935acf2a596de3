#include "cli/CommandLine.h"

#include "Version.h"
#include "resync/Catalogue.h"
#include "resync/ResyncForm.h"
#include "resync/StopSignals.h"

#include <optional>

namespace qv::cli {
namespace {

using resync::DialogType;
using resync::Label;
using resync::SetPolicy;

constexpr const char* usage =
    "Uso: quelvarn-cli [--ini ARQUIVO] [--dry-run] [--raise-only]\n"
    "Acerta os generators do banco DATAGES.FDB pelo maior valor de suas tabelas.\n"
    "\n"
    "  --ini ARQUIVO  USUALG.ini de outra instalação (quelvarn.conf ao lado dele)\n"
    "  --dry-run      não altera nada: mostra cada generator, o maior valor da sua\n"
    "                 coluna e se está atrasado, adiantado ou em dia\n"
    "  --raise-only   não reduz um generator que já está no maior valor ou acima\n"
    "  --help         mostra esta ajuda\n"
    "  --version      mostra a versão\n"
    "\n"
    "Saída: 0 tudo certo, 1 alguma falha, 2 falha de configuração ou conexão, 64 uso incorreto,\n"
    "       130 ou 143 interrompido por SIGINT ou SIGTERM (129 SIGHUP) depois do generator em curso.\n";

struct Options {
    std::optional<std::string> ini;
    bool dryRun = false;
    bool raiseOnly = false;
    bool help = false;
    bool version = false;
};

std::optional<Options> parse(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--dry-run") options.dryRun = true;
        else if (argument == "--raise-only") options.raiseOnly = true;
        else if (argument == "--help") options.help = true;
        else if (argument == "--version") options.version = true;
        else if (argument == "--ini" && i + 1 < arguments.size()) options.ini = arguments[++i];
        else if (argument.rfind("--ini=", 0) == 0 && argument.size() > 6) options.ini = argument.substr(6);
        else return std::nullopt;
    }
    return options;
}

std::string withLineBreaks(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

// The terminal in place of the window: dialogs go to the error stream, the
// generator at hand to an in-place counter, and there is no pause.
class Terminal : public resync::WindowOps, public resync::EntryReporter {
public:
    Terminal(std::ostream& out, std::ostream& err, bool showProgress, bool dryRun)
        : out_(out), err_(err), showProgress_(showProgress), dryRun_(dryRun)
    {
    }

    int failed = 0;
    bool startFailed = false;

    void setCaption(Label label, const std::string& text) override
    {
        if (label != Label::lbProgresso || !showProgress_) return;
        out_ << "\r\033[K[" << position_ + 1 << "/" << resync::generatorCatalogue().size() << "] " << text
             << std::flush;
    }
    void setVisible(Label, bool) override {}
    void setButtonEnabled(bool) override {}
    int progressPosition() const override { return position_; }
    void setProgressPosition(int position) override { position_ = position; }
    void setProgressMax(int) override {}
    void Sleep(int) override {}
    void ProcessMessages() override {}

    void MessageDlg(const std::string& text, DialogType type) override
    {
        if (type != DialogType::mtError) return;
        // Before the run, the only error dialog is the missing settings file.
        if (started_) ++failed;
        else startFailed = true;
        clearProgress();
        err_ << withLineBreaks(text) << "\n";
    }
    void ShowMessage(const std::string& text) override
    {
        clearProgress();
        err_ << withLineBreaks(text) << "\n";
        startFailed = true;
    }

    void entryDone(const std::string& NomeGen, const std::string& before, const std::string& maximum,
                   bool set) override
    {
        clearProgress();
        const auto current = resync::integerValue(before);
        const auto target = resync::integerValue(maximum);
        if (dryRun_) {
            const char* state = current < target ? "atrasado" : current > target ? "adiantado" : "em dia";
            out_ << NomeGen << ": atual " << before << ", maior valor " << maximum << ": " << state << "\n";
        } else if (set) {
            out_ << NomeGen << ": " << before << " -> " << maximum << "\n";
        } else {
            out_ << NomeGen << ": " << before << " mantido (maior valor " << maximum << ")\n";
        }
        const bool changes = (dryRun_ || set) && current != target;
        if (changes && current < target) ++raised_;
        else if (changes) ++lowered_;
        else ++unchanged_;
    }

    void started() { started_ = true; }

    void printSummary(int handled) const
    {
        if (resync::stopSignal() != 0)
            out_ << "Interrompido após " << handled << " de " << resync::generatorCatalogue().size() << ". ";
        if (dryRun_)
            out_ << "Atrasados: " << raised_ << "  Adiantados: " << lowered_ << "  Em dia: " << unchanged_
                 << "  Falhas: " << failed << "\n";
        else
            out_ << "Elevados: " << raised_ << "  Reduzidos: " << lowered_ << "  Inalterados: " << unchanged_
                 << "  Falhas: " << failed << "\n";
    }

private:
    void clearProgress()
    {
        if (showProgress_) out_ << "\r\033[K" << std::flush;
    }

    std::ostream& out_;
    std::ostream& err_;
    bool showProgress_;
    bool dryRun_;
    bool started_ = false;
    int position_ = 0;
    int raised_ = 0;
    int lowered_ = 0;
    int unchanged_ = 0;
};

// The shell's convention for a process ended by a signal.
int stoppedBy(int signal)
{
    return 128 + signal;
}

resync::InstallFiles installFiles(const Options& options)
{
    if (!options.ini) return resync::InstallFiles::besideExecutable();
    const std::filesystem::path settings = std::filesystem::absolute(std::filesystem::u8path(*options.ini));
    return {settings, settings.parent_path() / "quelvarn.conf"};
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool showProgress)
{
    const std::optional<Options> options = parse(arguments);
    if (!options) {
        err << usage;
        return usageError;
    }
    if (options->help) {
        out << usage;
        return allSucceeded;
    }
    if (options->version) {
        out << "quelvarn-cli " QUELVARN_VERSION "\n";
        return allSucceeded;
    }

    Terminal terminal(out, err, showProgress, options->dryRun);
    resync::ResyncForm form(terminal);
    form.FormCreate(installFiles(*options));
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    if (terminal.startFailed || !form.connection().connected()) return startFailed;
    terminal.started();

    const SetPolicy policy = options->dryRun      ? SetPolicy::never
                             : options->raiseOnly ? SetPolicy::raiseOnly
                                                  : SetPolicy::always;
    form.setReporting(policy, &terminal);
    int handled = 0;
    for (const resync::CatalogueEntry& entry : resync::generatorCatalogue()) {
        // A stop signal ends the run between entries, never inside one.
        if (resync::stopSignal() != 0) break;
        form.Quelvarn(entry.NomeGen, entry.TabelaCampo, entry.Tabela);
        ++handled;
    }
    terminal.printSummary(handled);
    if (const int signal = resync::stopSignal()) return stoppedBy(signal);
    return terminal.failed == 0 ? allSucceeded : someEntryFailed;
}

}  // namespace qv::cli
