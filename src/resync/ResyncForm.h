#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "resync/Catalogue.h"
#include "resync/WindowOps.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::resync {

/// Where an installation's files lie.
struct InstallFiles {
    std::filesystem::path settingsFile;  // USUALG.ini
    std::filesystem::path passwordFile;  // quelvarn.conf

    /// Both files beside the running executable.
    static InstallFiles besideExecutable();
};

inline constexpr const char* missingSettingsMessage =
    "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";
inline constexpr const char* completionMessage = "Atualização Concluída!";

/// The reading statement: the column's largest value, or '0' for none.
std::string readingStatement(const CatalogueEntry& entry);
/// The setting statement for a value already checked to be an integer.
std::string settingStatement(const std::string& NomeGen, const std::string& UltimoId);
/// Reads a generator's current value without moving it.
std::string currentValueStatement(const std::string& NomeGen);
/// The value of a text that isIntegerLiteral accepts.
std::int64_t integerValue(const std::string& literal);
/// True for an optional minus sign and digits within the 64-bit range.
bool isIntegerLiteral(const std::string& text);

/// Whether the routine sets a generator it has read.
enum class SetPolicy {
    always,     // to its column's maximum, up or down
    raiseOnly,  // only when it stands below the maximum
    never,      // report only
};

/// Told what each entry found and did, by a front end that reports it.
class EntryReporter {
public:
    virtual ~EntryReporter() = default;
    /// before: the generator's value before; maximum: its column's; set: whether it was changed.
    virtual void entryDone(const std::string& NomeGen, const std::string& before, const std::string& maximum,
                           bool set) = 0;
};

/// The main window's logic: start-up, the run and the per-generator routine,
/// reaching the window only through its operations.
class ResyncForm {
public:
    explicit ResyncForm(WindowOps& window);

    /// Reads the installation's settings and opens the connection, reporting
    /// either failure and greying the button.
    void FormCreate(const InstallFiles& files);
    /// The run: every catalogue entry in order, then the completion dialog.
    void btnAtualizarClick();
    /// Brings one generator into line with its column.
    void Quelvarn(const std::string& NomeGen, const std::string& TabelaCampo, const std::string& Tabela);

    /// Reads each generator's value first and tells the reporter; the window
    /// runs without one, with SetPolicy::always.
    void setReporting(SetPolicy policy, EntryReporter* reporter)
    {
        policy_ = policy;
        reporter_ = reporter;
    }

    /// The window is closing: a run stops after the entry in progress and
    /// shows nothing more. A stop signal does the same.
    void windowClosing() { closing_ = true; }

    db::Connection& connection() { return FDConnection1; }
    const std::string& diretorioBase() const { return DiretorioBase; }
    const std::string& servidor() const { return Servidor; }

private:
    bool readSettings(const InstallFiles& files);
    std::string readInteger(const std::string& statement, const std::string& column, const std::string& what);
    void openConnection(const InstallFiles& files);
    std::string databasePath(const InstallFiles& files) const;
    bool stopping() const;

    WindowOps& window_;
    db::Connection FDConnection1;
    db::Query FDQuery1{FDConnection1};
    std::string DiretorioBase;
    std::string Servidor;
    SetPolicy policy_ = SetPolicy::always;
    EntryReporter* reporter_ = nullptr;
    bool running_ = false;
    bool closing_ = false;
};

}  // namespace qv::resync
