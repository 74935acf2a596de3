#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "db/StatementRunner.h"
#include "resync/Catalogue.h"
#include "resync/RunEvents.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv::resync {

/// Where an installation's files lie.
struct InstallFiles {
    std::filesystem::path settingsFile;  // USUALG.ini
    std::filesystem::path passwordFile;  // quelvarn.conf, beside it

    static InstallFiles forSettingsFile(const std::filesystem::path& settingsFile);
    /// Both beside the path the program was started by.
    static InstallFiles besideExecutable();
};

inline constexpr const char* missingSettingsMessage =
    "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";
inline constexpr const char* completionMessage = "Atualização Concluída!";

/// Whether a run sets a generator it has read.
enum class SetPolicy {
    always,     // to its column's maximum, up or down
    raiseOnly,  // only up, by the difference, safe while others draw values
    never,      // report only
};

struct RunOptions {
    SetPolicy policy = SetPolicy::always;
    /// Also read each generator's value before (the window's run does not).
    bool readsCurrentValue = false;

    /// The window's run: the two statements per entry, each in its own transaction.
    static RunOptions window() { return {SetPolicy::always, false}; }
};

/// The installation's database and the run over it, told to a listener.
class ResyncSession {
public:
    explicit ResyncSession(RunListener& listener);

    /// Reads the installation's settings and connects. The listener hears
    /// connected or startFailed; returns whether it connected.
    bool start(const InstallFiles& files);
    /// Every catalogue entry in order. Stops between entries once a stop is
    /// requested (or a stop signal arrived); a request during a run that is
    /// still going (from a pending click) does nothing and counts nothing.
    RunSummary run(const RunOptions& options);
    /// One entry by itself; position counts from 1. Its failure is told to
    /// the listener and gives no result.
    std::optional<EntryResult> runEntry(int position, const CatalogueEntry& entry, const RunOptions& options);
    /// The run stops after the entry in progress, and nothing more is told.
    void requestStop() { stopRequested_ = true; }

    /// Attachments to the database besides this one.
    int otherAttachments();

    db::Connection& connection() { return connection_; }
    const std::string& server() const { return Servidor; }
    const std::string& folder() const { return DiretorioBase; }

private:
    bool readSettings(const InstallFiles& files);
    bool openConnection(const InstallFiles& files);
    std::string databasePath(const InstallFiles& files) const;
    bool stopping() const;
    EntryResult resync(const CatalogueEntry& entry, const RunOptions& options);
    EntryResult resyncAsTheWindowDoes(const CatalogueEntry& entry);
    db::StatementRunner& runner();

    RunListener& listener_;
    db::Connection connection_;
    db::Query FDQuery1{connection_};
    std::unique_ptr<db::StatementRunner> runner_;
    std::string DiretorioBase;
    std::string Servidor;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace qv::resync
