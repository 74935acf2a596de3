#include "db/ClientEntryPoints.h"
#include "db/ClientLibrary.h"
#include "db/DbError.h"
#include "db/Utf8Text.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::db {

namespace {

constexpr const wchar_t* clientLibraryName = L"fbclient.dll";
// The client library that comes with the program, of the program's own
// width, in a folder of its own beside it: never in the place of the
// installation's, which the business application itself loads.
constexpr const wchar_t* ownClientFolder = L"cliente-firebird";

#ifdef _WIN64
constexpr WORD programMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr const char* programBits = "64";
constexpr const char* otherBits = "32";
#else
constexpr WORD programMachine = IMAGE_FILE_MACHINE_I386;
constexpr const char* programBits = "32";
constexpr const char* otherBits = "64";
#endif

std::wstring programFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            return path.substr(0, path.find_last_of(L"\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

enum class Width { program, other, unknown };

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

bool readAt(HANDLE file, LONG offset, void* into, DWORD size)
{
    DWORD read = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, into, size, &read, nullptr) && read == size;
}

// A library's width, read from its file's headers without loading it;
// unknown where the file is no Windows image or cannot be read, which
// loading it then says.
Width widthOf(const std::wstring& path)
{
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return Width::unknown;
    IMAGE_DOS_HEADER dos{};
    DWORD signature = 0;
    IMAGE_FILE_HEADER image{};
    if (!readAt(file.get(), 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !readAt(file.get(), dos.e_lfanew, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !readAt(file.get(), dos.e_lfanew + static_cast<LONG>(sizeof signature), &image, sizeof image))
        return Width::unknown;
    if (image.Machine == programMachine) return Width::program;
    if (image.Machine == IMAGE_FILE_MACHINE_AMD64 || image.Machine == IMAGE_FILE_MACHINE_I386) return Width::other;
    return Width::unknown;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Which library a connection loads: the installation's, beside the program,
// where its width is the program's; otherwise the program's own; where
// neither is there, the one Windows' search path finds.
enum class Source { installation, own, searchPath, none };

struct Choice {
    Source source = Source::none;
    std::wstring folder;
    std::wstring installation;
    std::wstring own;
    bool installationPresent = false;
    Width installationWidth = Width::unknown;
    bool ownPresent = false;
    Width ownWidth = Width::unknown;
};

Choice chooseLibrary()
{
    Choice choice;
    choice.folder = programFolder();
    choice.installation = choice.folder + clientLibraryName;
    choice.own = choice.folder + ownClientFolder + L"\\" + clientLibraryName;
    choice.installationPresent = exists(choice.installation);
    if (choice.installationPresent) choice.installationWidth = widthOf(choice.installation);
    choice.ownPresent = exists(choice.own);
    if (choice.ownPresent) choice.ownWidth = widthOf(choice.own);
    if (choice.installationPresent && choice.installationWidth != Width::other)
        choice.source = Source::installation;
    else if (choice.ownPresent && choice.ownWidth != Width::other)
        choice.source = Source::own;
    else if (!choice.installationPresent && !choice.ownPresent)
        choice.source = Source::searchPath;
    return choice;
}

std::string quoted(const std::wstring& path)
{
    return "\"" + utf8FromWide(path) + "\"";
}

std::string wanted()
{
    return std::string("o fbclient.dll de ") + programBits + " bits do Firebird 3, 4 ou 5";
}

std::string ownFolderRemedy()
{
    return std::string("Copie para a pasta do programa a pasta cliente-firebird que acompanha os programas de ") +
           programBits + " bits no pacote do Quelvarn (nunca por cima do fbclient.dll da instalação)";
}

std::string otherWidthText(const std::wstring& path)
{
    return "fbclient.dll em " + quoted(path) + " é de " + otherBits + " bits, e este programa é de " + programBits +
           " bits";
}

// Why no library can be tried: the installation's is of the other width
// and the program's own is missing or of the other width too, or the
// program's own is of the other width and the installation has none.
std::string noneText(const Choice& choice)
{
    const std::string useOtherPrograms = std::string(", ou use os programas de ") + otherBits + " bits do pacote.";
    if (!choice.installationPresent) return "O " + otherWidthText(choice.own) + ". " + ownFolderRemedy() + ".";
    const std::string text = "O " + otherWidthText(choice.installation);
    if (!choice.ownPresent)
        return text + "; o de " + programBits + " bits que acompanha o programa não está em " + quoted(choice.own) +
               ". " + ownFolderRemedy() + useOtherPrograms;
    return text + "; o em " + quoted(choice.own) + " também. " + ownFolderRemedy() + useOtherPrograms;
}

std::string choiceText(const Choice& choice)
{
    switch (choice.source) {
    case Source::installation:
        if (choice.installationWidth == Width::unknown)
            return quoted(choice.installation) + ", o da pasta do programa, que não é uma biblioteca de " +
                   programBits + " bits para Windows: a conexão o recusa";
        return quoted(choice.installation) + ", o da pasta do programa, de " + programBits + " bits como ele";
    case Source::own:
        if (choice.installationPresent)
            return quoted(choice.own) + ", o do Quelvarn: o " + otherWidthText(choice.installation);
        return quoted(choice.own) + ", o do Quelvarn: não há fbclient.dll na pasta do programa";
    case Source::searchPath:
        return "o do caminho de busca do Windows: não há fbclient.dll na pasta do programa nem em " +
               quoted(choice.own);
    case Source::none: break;
    }
    return "nenhum. " + noneText(choice);
}

// Why the chosen library could not be loaded, naming it.
std::string loadFailureText(const Choice& choice, DWORD error)
{
    const std::string windowsError = " (erro " + std::to_string(error) + " do Windows)";
    const std::string folder = utf8FromWide(choice.folder.substr(0, choice.folder.size() - 1));
    switch (choice.source) {
    case Source::installation:
        if (error == ERROR_BAD_EXE_FORMAT)
            return "O fbclient.dll em " + quoted(choice.installation) + " não é uma biblioteca de " + programBits +
                   " bits para Windows" + windowsError + ". Ponha no lugar dele " + wanted() +
                   ", com os arquivos que o acompanham.";
        if (error == ERROR_MOD_NOT_FOUND)
            return "O fbclient.dll em " + quoted(choice.installation) +
                   " não pôde ser carregado: falta ao lado dele uma das bibliotecas de que ele precisa" + windowsError +
                   ". Copie para essa pasta os arquivos que acompanham " + wanted() + ".";
        return "O fbclient.dll em " + quoted(choice.installation) + " não pôde ser carregado" + windowsError +
               ". Ponha no lugar dele " + wanted() + ", com os arquivos que o acompanham.";
    case Source::own:
        return "O fbclient.dll em " + quoted(choice.own) + " não pôde ser carregado" + windowsError + ". " +
               ownFolderRemedy() + ".";
    case Source::searchPath:
        if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return "A biblioteca cliente do Firebird, fbclient.dll, não foi encontrada na pasta do programa (\"" +
                   folder + "\"), na pasta cliente-firebird dela, nem no caminho de busca do Windows. " +
                   ownFolderRemedy() + ".";
        return "O fbclient.dll achado no caminho de busca do Windows não pôde ser carregado" + windowsError + ". " +
               ownFolderRemedy() + ": a da pasta do programa vem antes.";
    case Source::none: break;
    }
    return noneText(choice);
}

HMODULE loadChosen(const Choice& choice)
{
    switch (choice.source) {
    case Source::installation:
        return LoadLibraryExW(choice.installation.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    case Source::own: return LoadLibraryExW(choice.own.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    case Source::searchPath: return LoadLibraryW(clientLibraryName);
    case Source::none: break;
    }
    return nullptr;
}

std::wstring pathOf(HMODULE library)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(library, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

template <class Function>
Function entryPoint(HMODULE library, const char* name, bool& complete)
{
    const FARPROC found = GetProcAddress(library, name);
    complete = complete && found != nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

struct Loaded {
    std::optional<fb::ClientEntryPoints> entryPoints;
    std::string failure;
};

Loaded load()
{
    const Choice choice = chooseLibrary();
    const HMODULE library = loadChosen(choice);
    if (!library) return {std::nullopt, loadFailureText(choice, choice.source == Source::none ? 0 : GetLastError())};
    bool complete = true;
    const fb::ClientEntryPoints found{
        entryPoint<decltype(&Firebird::fb_get_master_interface)>(library, "fb_get_master_interface", complete),
        entryPoint<decltype(&fb_shutdown)>(library, "fb_shutdown", complete),
        entryPoint<decltype(&fb_shutdown_callback)>(library, "fb_shutdown_callback", complete),
        entryPoint<decltype(&fb_sqlstate)>(library, "fb_sqlstate", complete),
        entryPoint<decltype(&isc_portable_integer)>(library, "isc_portable_integer", complete)};
    if (!complete)
        return {std::nullopt, "O fbclient.dll carregado (" + quoted(pathOf(library)) +
                                  ") não é o cliente do Firebird 3 ou posterior: faltam nele funções do cliente. "
                                  "Ponha na pasta do programa " +
                                  wanted() + "."};
    return {found, {}};
}

const Loaded& loaded()
{
    static const Loaded once = load();
    return once;
}

bool loadTried = false;

}  // namespace

namespace fb {

const ClientEntryPoints& clientEntryPoints()
{
    loadTried = true;
    const Loaded& library = loaded();
    if (!library.entryPoints) throw DbError(library.failure);
    return *library.entryPoints;
}

bool clientLoaded()
{
    return loadTried && loaded().entryPoints.has_value();
}

}  // namespace fb

std::string clientLibraryChoice()
{
    return "Cliente do Firebird: " + choiceText(chooseLibrary());
}

}  // namespace qv::db
