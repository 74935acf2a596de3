#pragma once

#include "settings/InstallPaths.h"
#include "settings/ProfileFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

/// Where the installation's USUALG.ini, section BASE, says its database lies.
struct DatabaseLocation {
    std::string folder;  // key DIR, "ERRO" when absent: the database's folder with its trailing separator
    std::string server;  // key LOCAL, empty when absent: this machine
};

/// What USUALG.ini lacks for the database to be named.
enum class MissingSetting {
    none,
    file,       // USUALG.ini itself
    section,    // the section [BASE]
    folderKey,  // the key DIR in it
};

/// USUALG.ini as one reading found it.
struct DatabaseSettings {
    MissingSetting missing = MissingSetting::none;
    DatabaseLocation location;                    // as far as the file gives it
    std::optional<ProfileFile::NulByte> nulByte;  // a byte no text file holds: refused before anything is opened
};

/// Reads USUALG.ini once (a folder of that name is no settings file; a link
/// counts as its target).
DatabaseSettings readDatabaseSettings(const InstallFiles& files);

/// Whether LOCAL names a server the way the client library reads it: a host
/// name or address, an IPv6 address in brackets, either followed by "/" and a
/// port or service. Empty (this machine) is not a server address.
bool isServerAddress(std::string_view text);

/// The database file, DIR followed by DATAGES.FDB. Opened on this machine, a
/// relative path is taken in the installation's folder: the embedded engine
/// would take it from the working folder and open whatever database happens
/// to lie there. Through a server the path is the server's business (it may
/// be an alias).
std::string databasePath(const DatabaseLocation& location, const InstallFiles& files);

}  // namespace qv::settings
