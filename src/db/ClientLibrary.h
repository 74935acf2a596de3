#pragma once

#include "db/DbError.h"

#include <optional>
#include <string>
#include <utility>

namespace qv::db {

/// Made first in main, so that it ends last: shuts the Firebird client library
/// down, its own threads included, while the program still runs. Left to the
/// process's end, the library stops those threads from its destructors while
/// the process is already being taken apart.
class ClientLibrary {
public:
    ClientLibrary() = default;
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;
};

/// Where a client library is looked for on Windows, in order.
enum class LibrarySource {
    installation,  // fbclient.dll beside the program, the business application's own
    own,           // the program's own, in its folder cliente-firebird
    searchPath,    // whatever Windows' search path finds
    none,          // no file there may be tried
};

/// A library file's width, read from its headers without loading it;
/// unknown where it is no Windows image.
enum class LibraryWidth { program, other, unknown };

/// Why the installation's library was passed over for the program's own.
enum class PassedOver { no, otherWidth, beforeFirebird3 };

/// Which fbclient.dll a connection loads, and what each place held.
struct ClientLibraryChoice {
    LibrarySource source = LibrarySource::none;
    int programBits = 64;
    std::string folder;        // the program's folder, without its trailing separator
    std::string installation;  // the installation's library's path
    std::string own;           // the program's own library's path
    bool installationPresent = false;
    LibraryWidth installationWidth = LibraryWidth::unknown;
    PassedOver passedOver = PassedOver::no;
    bool ownPresent = false;
    LibraryWidth ownWidth = LibraryWidth::unknown;
};

/// Why the chosen library could not be loaded, as Windows said it.
enum class LoadError {
    none,              // loaded, yet lacking Firebird 3's entry points
    noImage,           // no library of the program's width (ERROR_BAD_EXE_FORMAT)
    companionMissing,  // a library it needs is not beside it (ERROR_MOD_NOT_FOUND)
    notFound,          // on the search path: no file at all
    other,
};

/// The client library could not be used: which was chosen, and how loading it failed.
struct ClientLibraryFailure {
    ClientLibraryChoice choice;
    LoadError error = LoadError::other;
    unsigned long windowsError = 0;
    std::string loaded;  // LoadError::none: the file loaded
};

/// The client library could not be used; nothing the data layer does can go on.
class ClientLibraryUnusable : public DbError {
public:
    explicit ClientLibraryUnusable(ClientLibraryFailure failure)
        : DbError(std::string(dataLayerTags) + "fbclient.dll could not be used"), failure_(std::move(failure))
    {
    }
    const ClientLibraryFailure& failure() const noexcept { return failure_; }

private:
    ClientLibraryFailure failure_;
};

/// On Windows, which fbclient.dll a connection would load and why, found
/// without loading it; nothing where the program is linked with the library.
std::optional<ClientLibraryChoice> clientLibraryChoice();

}  // namespace qv::db
