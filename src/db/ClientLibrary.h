#pragma once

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

}  // namespace qv::db
