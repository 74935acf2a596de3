/*
 * Brings Firebird generators into line with the largest values of the columns they feed, one
 * catalogue entry after another. Start-up reads the settings file, then opens the single
 * connection that later statements share, so FormCreate must succeed before a run can do anything
 * useful. For each entry a run reads the maximum, checks that it is an integer, and writes it into
 * a SET GENERATOR statement. A failure is shown and ends that entry alone, while a closing window
 * or a stop signal ends the run between entries.
 */
#include "resync/ResyncForm.h"

#include "db/DatabasePassword.h"
#include "settings/InstallPaths.h"
#include "resync/StopSignals.h"
#include "settings/ProfileFile.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace qv::resync {

InstallFiles InstallFiles::besideExecutable()
{
    return {settings::besideExecutable("USUALG.ini"), settings::besideExecutable("quelvarn.conf")};
}

std::string readingStatement(const CatalogueEntry& entry)
{
    // An aggregate without GROUP BY returns one row even from an empty table, with MAX null; the
    // CASE turns that null into '0', so the caller has a number to check.
    return "SELECT CASE WHEN MAX(" + entry.TabelaCampo + ") IS NULL THEN '0' ELSE MAX(" + entry.TabelaCampo +
           ") END AS ULTIMO_ID FROM " + entry.Tabela;
}

std::string settingStatement(const std::string& NomeGen, const std::string& UltimoId)
{
    // The generator holds the last value used: set to 41, its next step of one gives 42.
    return "SET GENERATOR " + NomeGen + " TO " + UltimoId;
}

std::string currentValueStatement(const std::string& NomeGen)
{
    // GEN_ID with a step of 0 returns the value as it stands, and RDB$DATABASE has exactly one
    // row, so one value comes back.
    return "SELECT GEN_ID(" + NomeGen + ", 0) AS VALOR_ATUAL FROM RDB$DATABASE";
}

std::int64_t integerValue(const std::string& literal)
{
    std::int64_t value = 0;
    // The error result is not looked at: "12a" would give 12 and "abc" 0, so pass only text that
    // has been checked.
    std::from_chars(literal.data(), literal.data() + literal.size(), value);
    return value;
}

bool isIntegerLiteral(const std::string& text)
{
    const std::size_t digitsFrom = !text.empty() && text.front() == '-' ? 1 : 0;
    // Refuses both the empty text and a lone minus sign.
    if (text.size() == digitsFrom) return false;
    for (std::size_t i = digitsFrom; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::int64_t value = 0;
    // The loop above accepts digits of any length, so the range is checked here:
    // 9223372036854775807 passes, 9223372036854775808 is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Only a reference is kept, so the window must outlive the form.
ResyncForm::ResyncForm(WindowOps& window) : window_(window) {}

void ResyncForm::FormCreate(const InstallFiles& files)
{
    if (readSettings(files)) openConnection(files);
}

bool ResyncForm::readSettings(const InstallFiles& files)
{
    // A link counts as its target; a folder of that name is no settings file.
    std::error_code error;
    // With the error argument a failed lookup does not throw; it counts as a missing file.
    if (!std::filesystem::is_regular_file(files.settingsFile, error)) {
        window_.MessageDlg(missingSettingsMessage, DialogType::mtError);
        window_.setButtonEnabled(false);
        window_.setCaption(Label::Label1, missingSettingsMessage);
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
std::string ResyncForm::databasePath(const InstallFiles& files) const
{
    // No separator is added, so DIR must end in one: "dados/" gives "dados/DATAGES.FDB".
    const std::string path = DiretorioBase + "DATAGES.FDB";
    if (!Servidor.empty()) return path;
    const std::filesystem::path given = std::filesystem::u8path(path);
    if (given.is_absolute()) return path;
    return db::pathText(std::filesystem::absolute(files.settingsFile).parent_path() / given);
}

void ResyncForm::openConnection(const InstallFiles& files)
{
    try {
        FDConnection1.setConnected(false);
        FDConnection1.Params.Clear();
        FDConnection1.setDriverName("FB");
        FDConnection1.Params.Add("Server=" + Servidor);
        FDConnection1.Params.setDatabase(databasePath(files));
        FDConnection1.Params.setUserName("SYSDBA");
        // Read inside the try, so that an exception from the settings is shown and greys the
        // button just as a failed connection does.
        const db::ProgramSettings program = db::readProgramSettings(files.passwordFile);
        FDConnection1.Params.setPassword(program.databasePassword);
        FDConnection1.setConnectTimeout(program.connectTimeoutSeconds);
        FDConnection1.setConnected(true);
        window_.setCaption(Label::Label1, "IP: " + Servidor + "  Base: " + DiretorioBase);
    } catch (const std::exception& failure) {
        window_.ShowMessage(failure.what());
        window_.setButtonEnabled(false);
    }
}

void ResyncForm::btnAtualizarClick()
{
    // The window handles its events between entries; a click then must not
    // start a second run inside the first.
    if (running_) return;
    running_ = true;
    window_.setVisible(Label::lbProgresso, true);
    window_.setVisible(Label::lbParcial, true);
    window_.setProgressPosition(0);
    window_.setProgressMax(runTotal);
    for (const CatalogueEntry& entry : generatorCatalogue()) {
        // Returning here leaves running_ set, so a click still pending cannot start another run.
        if (stopping()) return;
        Quelvarn(entry.NomeGen, entry.TabelaCampo, entry.Tabela);
    }
    if (stopping()) return;
    window_.setButtonEnabled(false);
    window_.setVisible(Label::lbProgresso, false);
    window_.MessageDlg(completionMessage, DialogType::mtInformation);
    running_ = false;
}

void ResyncForm::Quelvarn(const std::string& NomeGen, const std::string& TabelaCampo, const std::string& Tabela)
{
    window_.setCaption(Label::lbProgresso, "Atualizando " + NomeGen);
    try {
        FDQuery1.SQL.Clear();
        const std::string UltimoId =
            readInteger(readingStatement({NomeGen, TabelaCampo, Tabela}), "ULTIMO_ID", "O maior valor de " + TabelaCampo);
        bool set = policy_ != SetPolicy::never;
        std::string before;
        if (reporter_) {
            before = readInteger(currentValueStatement(NomeGen), "VALOR_ATUAL", "O valor atual de " + NomeGen);
            // Compared as numbers, since as text "95" would come after "120". With the generator
            // at 120 and a maximum of 95 nothing is set; equal values change nothing either.
            if (policy_ == SetPolicy::raiseOnly) set = integerValue(before) < integerValue(UltimoId);
        }
        if (set) {
            FDQuery1.SQL.Clear();
            FDQuery1.SQL.Add(settingStatement(NomeGen, UltimoId));
            FDQuery1.ExecSQL();
        }
        if (reporter_) reporter_->entryDone(NomeGen, before, UltimoId, set);
    } catch (const std::exception& failure) {
        window_.MessageDlg("Erro ao atualizar Generator " + NomeGen + "\r\r" + failure.what(), DialogType::mtError);
    }
    // Reached after a failure too, so the progress bar moves on for failed entries as well. Clicks
    // and a closing window are handled here, which is why the run asks stopping() before the next
    // entry.
    window_.ProcessMessages();
    window_.Sleep(50);
    const int position = window_.progressPosition();
    window_.setCaption(Label::lbParcial, std::to_string(position) + "/" + std::to_string(runTotal));
    window_.setProgressPosition(position + 1);
}

bool ResyncForm::stopping() const
{
    return closing_ || stopSignal() != 0;
}

// Runs a one-row statement and returns its column, which must be an integer:
// the value may become part of the setting statement's text. A CHAR column's
// maximum arrives padded with blanks, which are no part of the number.
std::string ResyncForm::readInteger(const std::string& statement, const std::string& column, const std::string& what)
{
    FDQuery1.Open(statement);
    std::string value = FDQuery1.FieldByName(column).AsString();
    const std::size_t first = value.find_first_not_of(' ');
    // A value of blanks alone becomes empty and is refused below.
    value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(' ') - first + 1);
    // Quelvarn makes its calls to this before it executes the setting statement, so throwing here
    // leaves the generator as it was.
    if (!isIntegerLiteral(value))
        throw std::runtime_error(what + " (\"" + value + "\") não é um número inteiro; o generator não foi alterado.");
    return value;
}

}  // namespace qv::resync
