#pragma once

#include "settings/InstallPaths.h"
#include "support/Database.h"
#include "support/Files.h"

#include <filesystem>
#include <string>

namespace qv::test {

/// Writes quelvarn.conf with the password and any further lines ("Key=value\r\n"),
/// readable by its owner only unless another mode is given.
void writePasswordFile(const std::filesystem::path& file, const std::string& password,
                       const std::string& moreLines = {},
                       std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);

/// The sample installation's tables and generators, all empty.
std::string sampleSchema();

/// An installation folder with USUALG.ini, quelvarn.conf when a password is
/// given, and DATAGES.FDB holding the sample tables with a few rows: some
/// tables empty, DAVS.NUMERO apart from DAVS.ID, one key above the 32-bit
/// range, generators lagging behind (GEN_CAIXA_ID, GEN_VENDAS_ID) or running
/// ahead (TIPO_61_ID).
class SampleInstallation {
public:
    explicit SampleInstallation(std::string server = {}, std::string password = {}, bool withSchema = true);
    settings::InstallFiles files() const { return settings::InstallFiles::forSettingsFile(folder / "USUALG.ini"); }

    TempDir folder;
    ScratchDatabase database;
};

/// Writes USUALG.ini with the two keys (a key given as nullptr is left out).
void writeSettings(const std::filesystem::path& file, const char* dir, const char* local);

}  // namespace qv::test
