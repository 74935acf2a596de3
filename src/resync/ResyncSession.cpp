#include "resync/ResyncSession.h"

#include "db/DatabasePassword.h"
#include "db/DbError.h"
#include "resync/Statements.h"
#include "resync/StopSignals.h"
#include "settings/InstallPaths.h"
#include "settings/ProfileFile.h"

#include <stdexcept>
#include <system_error>

namespace qv::resync {
namespace {

/// The column's largest value is no integer: it must not become part of a statement.
class ValueRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::int64_t integerOrRefuse(const std::optional<std::string>& text, const std::string& what)
{
    const std::string value = text.value_or("");
    if (const auto integer = integerIn(value)) return *integer;
    throw ValueRefused(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
}

// A column of a row, or nothing when the statement gave no row.
std::optional<std::string> columnOf(const db::TextRow& row, std::size_t index)
{
    return index < row.size() ? row[index] : std::nullopt;
}

std::string maximumOf(const CatalogueEntry& entry)
{
    return "O maior valor de " + entry.TabelaCampo;
}

std::string currentValueOf(const CatalogueEntry& entry)
{
    return "O valor atual de " + entry.NomeGen;
}

void count(const EntryResult& result, RunSummary& summary)
{
    if (const auto state = result.state()) {
        summary.lagging += *state == GeneratorState::lagging;
        summary.ahead += *state == GeneratorState::ahead;
        summary.inLine += *state == GeneratorState::inLine;
    }
    if (result.action == EntryAction::set && result.before) {
        summary.raised += result.after > *result.before;
        summary.lowered += result.after < *result.before;
    }
}

}  // namespace

std::optional<GeneratorState> EntryResult::state() const
{
    if (!before) return std::nullopt;
    if (*before < maximum) return GeneratorState::lagging;
    if (*before > maximum) return GeneratorState::ahead;
    return GeneratorState::inLine;
}

std::string entryFailureText(const std::string& NomeGen, const std::string& failureText)
{
    return "Erro ao atualizar Generator " + NomeGen + "\r\r" + failureText;
}

std::string withLineBreaks(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

InstallFiles InstallFiles::forSettingsFile(const std::filesystem::path& settingsFile)
{
    const std::filesystem::path absolute = std::filesystem::absolute(settingsFile);
    return {absolute, absolute.parent_path() / "quelvarn.conf"};
}

InstallFiles InstallFiles::besideExecutable()
{
    return forSettingsFile(settings::besideExecutable("USUALG.ini"));
}

ResyncSession::ResyncSession(RunListener& listener) : listener_(listener) {}

bool ResyncSession::start(const InstallFiles& files)
{
    return readSettings(files) && openConnection(files);
}

bool ResyncSession::readSettings(const InstallFiles& files)
{
    // A link counts as its target; a folder of that name is no settings file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(files.settingsFile, error)) {
        listener_.startFailed(StartFailure::settingsFile, missingSettingsMessage);
        return false;
    }
    const settings::ProfileFile ini(files.settingsFile);
    DiretorioBase = ini.ReadString("BASE", "DIR", "ERRO");
    Servidor = ini.ReadString("BASE", "LOCAL", "");
    return true;
}

// The embedded engine would take a relative path from the working folder and
// open whatever database happens to lie there; the installation's folder is
// meant. Through a server the path is the server's business (it may be an alias).
std::string ResyncSession::databasePath(const InstallFiles& files) const
{
    const std::string path = DiretorioBase + "DATAGES.FDB";
    if (!Servidor.empty()) return path;
    const std::filesystem::path given = std::filesystem::u8path(path);
    if (given.is_absolute()) return path;
    return db::pathText(std::filesystem::absolute(files.settingsFile).parent_path() / given);
}

bool ResyncSession::openConnection(const InstallFiles& files)
{
    try {
        db::ConnectionSettings settings;
        settings.server = Servidor;
        settings.database = databasePath(files);
        settings.user = "SYSDBA";
        const db::ProgramSettings program = db::readProgramSettings(files.passwordFile);
        settings.password = program.databasePassword;
        settings.connectTimeoutSeconds = program.connectTimeoutSeconds;
        connection_.open(std::move(settings));
    } catch (const db::PasswordFileRefused& refusal) {
        listener_.startFailed(StartFailure::passwordFile, refusal.what());
        return false;
    } catch (const std::exception& failure) {
        listener_.startFailed(StartFailure::connection, failure.what());
        return false;
    }
    listener_.connected(Servidor, DiretorioBase);
    return true;
}

bool ResyncSession::stopping() const
{
    return stopRequested_ || stopSignal() != 0;
}

RunSummary ResyncSession::run(const RunOptions& options)
{
    if (running_) return {};
    running_ = true;
    listener_.runStarted();
    RunSummary summary;
    for (const CatalogueEntry& entry : generatorCatalogue()) {
        if (stopping()) break;
        const std::optional<EntryResult> result = runEntry(++summary.handled, entry, options);
        if (result) count(*result, summary);
        else ++summary.failed;
    }
    summary.interrupted = stopping();
    listener_.runFinished(summary);
    running_ = summary.interrupted;  // a finished run is final for this start
    return summary;
}

std::optional<EntryResult> ResyncSession::runEntry(int position, const CatalogueEntry& entry,
                                                   const RunOptions& options)
{
    listener_.entryStarted(position, entry);
    std::optional<EntryResult> result;
    try {
        result = resync(entry, options);
    } catch (const db::ConnectionLost& failure) {
        listener_.entryFailed(entry, EntryFailure::connectionLost, failure.what());
    } catch (const ValueRefused& failure) {
        listener_.entryFailed(entry, EntryFailure::valueRefused, failure.what());
    } catch (const std::exception& failure) {
        listener_.entryFailed(entry, EntryFailure::statementFailed, failure.what());
    }
    if (result) listener_.entryDone(entry, *result);
    listener_.entryFinished(entry);
    return result;
}

EntryResult ResyncSession::resync(const CatalogueEntry& entry, const RunOptions& options)
{
    if (!options.readsCurrentValue) return resyncAsTheWindowDoes(entry);
    EntryResult result;
    if (options.policy == SetPolicy::raiseOnly) {
        const db::TextRow row = runner().executeReturningRow(raisingStatement(entry), 3);
        result.before = integerOrRefuse(columnOf(row, 0), currentValueOf(entry));
        result.maximum = integerOrRefuse(columnOf(row, 1), maximumOf(entry));
        result.after = integerOrRefuse(columnOf(row, 2), currentValueOf(entry));
        result.action = result.after != *result.before ? EntryAction::set : EntryAction::kept;
        return result;
    }
    const db::TextRow row = runner().readRow(currentAndMaximumStatement(entry), 2);
    result.before = integerOrRefuse(columnOf(row, 0), currentValueOf(entry));
    result.maximum = integerOrRefuse(columnOf(row, 1), maximumOf(entry));
    result.after = *result.before;
    if (options.policy == SetPolicy::always) {
        runner().execute(settingStatement(entry.NomeGen, std::to_string(result.maximum)));
        result.action = EntryAction::set;
        result.after = result.maximum;
    }
    return result;
}

// The two statements, each in its own transaction; the maximum read as text
// and, once it proves an integer, passed on into the setting statement.
EntryResult ResyncSession::resyncAsTheWindowDoes(const CatalogueEntry& entry)
{
    FDQuery1.SQL.Clear();
    FDQuery1.Open(readingStatement(entry));
    const std::string UltimoId = withoutBlanks(FDQuery1.FieldByName("ULTIMO_ID").AsString());
    const std::int64_t maximum = integerOrRefuse(UltimoId, maximumOf(entry));
    FDQuery1.SQL.Clear();
    FDQuery1.SQL.Add(settingStatement(entry.NomeGen, UltimoId));
    FDQuery1.ExecSQL();
    return {std::nullopt, maximum, EntryAction::set, maximum};
}

db::StatementRunner& ResyncSession::runner()
{
    if (!runner_) runner_ = std::make_unique<db::StatementRunner>(connection_);
    return *runner_;
}

int ResyncSession::otherAttachments()
{
    const db::TextRow row = runner().readRow(otherAttachmentsStatement(), 1);
    return row.empty() ? 0 : static_cast<int>(integerIn(row[0].value_or("0")).value_or(0));
}

}  // namespace qv::resync
