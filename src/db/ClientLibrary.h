#pragma once

#include <string>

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

/// On Windows, which fbclient.dll a connection would load and why, as the
/// version shows it, found without loading it; empty where the program is
/// linked with the library.
std::string clientLibraryChoice();

}  // namespace qv::db
