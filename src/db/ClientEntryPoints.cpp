/*
 * Gives access to the Firebird client's functions through one table of pointers. Outside Windows
 * the table holds the linked functions. On Windows the first call to clientEntryPoints loads
 * fbclient.dll and looks the functions up, and the outcome, good or bad, is kept for the rest of
 * the process. clientLoaded reports on that outcome without starting a load itself.
 */
#include "db/ClientEntryPoints.h"

#ifdef _WIN32
#include "db/DbError.h"
#include "db/Utf8Text.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>
#endif

namespace qv::db::fb {

#ifndef _WIN32
const ClientEntryPoints& clientEntryPoints()
{
    // The pointers are matched to the table's fields by position, so their order must follow the
    // declaration.
    static const ClientEntryPoints linked{Firebird::fb_get_master_interface, fb_shutdown, fb_shutdown_callback,
                                          fb_sqlstate, isc_portable_integer};
    return linked;
}

bool clientLoaded()
{
    return true;
}
#else
namespace {

constexpr const wchar_t* clientLibraryName = L"fbclient.dll";

std::wstring programFolder()
{
    // A path that does not fit fills the whole buffer, so a length equal to the size means it was
    // cut. The buffer then doubles, from 260 to 520 and so on, until the path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // Keeps the last separator, so a file name can be appended directly: C:\\apps\\q.exe
            // gives C:\\apps\\.
            return path.substr(0, path.find_last_of(L"\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Why the library could not be loaded, and the file beside the program
// where there is one: that one is said, never passed over for another.
struct LoadFailure {
    DWORD error = 0;
    std::wstring programFolder;
    bool beside = false;
};

// The program's folder first: an installation's own client library beside
// the program wins over whatever the system's search path holds.
HMODULE loadClientLibrary(LoadFailure& failure)
{
    failure.programFolder = programFolder();
    const std::wstring besideProgram = failure.programFolder + clientLibraryName;
    // Noted before loading, so that missingText can tell a file that failed to load from one that
    // was not there.
    failure.beside = GetFileAttributesW(besideProgram.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (failure.beside) {
        // With this flag Windows looks for the library's own dependencies in the library's folder
        // instead of the program's.
        if (HMODULE beside = LoadLibraryExW(besideProgram.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return beside;
        // Read straight after the failed load, before another Windows call can replace the code.
        failure.error = GetLastError();
        return nullptr;
    }
    if (HMODULE found = LoadLibraryW(clientLibraryName)) return found;
    failure.error = GetLastError();
    return nullptr;
}

std::string missingText(const LoadFailure& failure)
{
    // Drops the trailing separator. For an empty folder the size minus one wraps round to npos,
    // and the result is simply empty.
    const std::string folder = utf8FromWide(failure.programFolder.substr(0, failure.programFolder.size() - 1));
    const std::string besideProgram = utf8FromWide(failure.programFolder + clientLibraryName);
    const std::string windowsError = " (erro " + std::to_string(failure.error) + " do Windows)";
    const char* const wanted = "o fbclient.dll de 64 bits do Firebird 3, 4 ou 5";
    if (failure.beside && failure.error == ERROR_BAD_EXE_FORMAT)
        return "O fbclient.dll em \"" + besideProgram + "\" não é uma biblioteca de 64 bits para Windows" +
               windowsError + ". Ponha no lugar dele " + wanted + ", com os arquivos que o acompanham.";
    // The file itself was seen, so "module not found" here means one of its dependencies. Without
    // a file beside the program, the same code is taken further down to mean fbclient.dll itself.
    if (failure.beside && failure.error == ERROR_MOD_NOT_FOUND)
        return "O fbclient.dll em \"" + besideProgram +
               "\" não pôde ser carregado: falta ao lado dele uma das bibliotecas de que ele precisa" + windowsError +
               ". Copie para essa pasta os arquivos que acompanham " + wanted + ".";
    if (failure.beside)
        return "O fbclient.dll em \"" + besideProgram + "\" não pôde ser carregado" + windowsError +
               ". Ponha no lugar dele " + wanted + ", com os arquivos que o acompanham.";
    if (failure.error == ERROR_MOD_NOT_FOUND || failure.error == ERROR_FILE_NOT_FOUND ||
        failure.error == ERROR_PATH_NOT_FOUND)
        return "A biblioteca cliente do Firebird, fbclient.dll, não foi encontrada na pasta do programa (\"" + folder +
               "\") nem no caminho de busca do Windows. Copie para essa pasta " + wanted +
               " (o do pacote do Quelvarn, ou o da instalação), com os arquivos que o acompanham.";
    return "O fbclient.dll achado no caminho de busca do Windows não pôde ser carregado" + windowsError +
           ". Copie para a pasta do programa (\"" + folder + "\") " + wanted +
           ", com os arquivos que o acompanham: o dessa pasta vem antes.";
}

template <class Function>
Function entryPoint(HMODULE library, const char* name, bool& complete)
{
    const FARPROC found = GetProcAddress(library, name);
    // Once false the flag stays false, so one check after all the lookups is enough.
    complete = complete && found != nullptr;
    // Nothing checks this cast: the type asked for must be that of the function named.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

// Holds either the table or the text that says why there is none.
struct Loaded {
    std::optional<ClientEntryPoints> entryPoints;
    std::string failure;
};

Loaded load()
{
    LoadFailure failure;
    const HMODULE library = loadClientLibrary(failure);
    if (!library) return {std::nullopt, missingText(failure)};
    bool complete = true;
    const ClientEntryPoints found{
        entryPoint<decltype(&Firebird::fb_get_master_interface)>(library, "fb_get_master_interface", complete),
        entryPoint<decltype(&fb_shutdown)>(library, "fb_shutdown", complete),
        entryPoint<decltype(&fb_shutdown_callback)>(library, "fb_shutdown_callback", complete),
        entryPoint<decltype(&fb_sqlstate)>(library, "fb_sqlstate", complete),
        entryPoint<decltype(&isc_portable_integer)>(library, "isc_portable_integer", complete)};
    if (!complete)
        return {std::nullopt, "O fbclient.dll carregado não é o cliente do Firebird 3 ou posterior: faltam nele "
                              "funções do cliente. Ponha na pasta do programa o fbclient.dll de 64 bits do Firebird "
                              "3, 4 ou 5."};
    return {found, {}};
}

const Loaded& loaded()
{
    // Initialised once, even if several threads arrive together. A failed load is kept too, so
    // putting the right file in place takes effect only after a restart.
    static const Loaded once = load();
    return once;
}

// Asking loaded() would itself start the load, so this flag records whether anyone has needed the
// library yet.
bool loadTried = false;

}  // namespace

const ClientEntryPoints& clientEntryPoints()
{
    loadTried = true;
    const Loaded& library = loaded();
    // Each call after a failed load throws again with the same text.
    if (!library.entryPoints) throw DbError(library.failure);
    return *library.entryPoints;
}

bool clientLoaded()
{
    // The flag is tested first, so loaded() is not reached before a load was asked for.
    return loadTried && loaded().entryPoints.has_value();
}
#endif

}  // namespace qv::db::fb
