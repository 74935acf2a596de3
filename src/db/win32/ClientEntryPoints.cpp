#include "db/ClientEntryPoints.h"
#include "db/ClientLibrary.h"
#include "db/DbError.h"
#include "db/win32/WideText.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The file a module was loaded from; the program's own for none.
std::wstring pathOf(HMODULE library)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(library, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring programFolder()
{
    const std::wstring path = pathOf(nullptr);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

enum class Width { program, other, unknown };

// What the file of a library tells without loading it: its width and
// whether it exports Firebird 3's entry point. Unknown where the file is no
// Windows image or cannot be read, which loading it then says.
struct LibraryFacts {
    Width width = Width::unknown;
    bool firebird3 = false;
};

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// A client library is a few megabytes; a file far larger is none.
constexpr DWORD largestLibrary = 64u << 20;

std::string fileBytes(const std::wstring& path)
{
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.get(), &size) || size.QuadPart > largestLibrary)
        return {};
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return {};
    return bytes;
}

// A structure at an offset of the image, where the image holds all of it.
template <class Structure>
std::optional<Structure> at(std::string_view image, std::size_t offset)
{
    if (offset > image.size() || image.size() - offset < sizeof(Structure)) return std::nullopt;
    Structure read{};
    std::memcpy(&read, image.data() + offset, sizeof read);
    return read;
}

// The file offset of an address the loader would map, by the sections.
std::optional<std::size_t> fileOffset(std::string_view image, std::size_t sections, WORD count, DWORD address)
{
    for (WORD index = 0; index < count; ++index) {
        const auto section = at<IMAGE_SECTION_HEADER>(image, sections + index * sizeof(IMAGE_SECTION_HEADER));
        if (!section) return std::nullopt;
        const DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
        if (address >= section->VirtualAddress && address - section->VirtualAddress < size)
            return std::size_t{section->PointerToRawData} + (address - section->VirtualAddress);
    }
    return std::nullopt;
}

bool exportsName(std::string_view image, std::size_t sections, WORD count, DWORD exports, std::string_view wanted)
{
    const auto directoryAt = fileOffset(image, sections, count, exports);
    const auto directory = directoryAt ? at<IMAGE_EXPORT_DIRECTORY>(image, *directoryAt) : std::nullopt;
    if (!directory) return false;
    const auto namesAt = fileOffset(image, sections, count, directory->AddressOfNames);
    if (!namesAt) return false;
    for (DWORD index = 0; index < directory->NumberOfNames; ++index) {
        const auto name = at<DWORD>(image, *namesAt + index * sizeof(DWORD));
        const auto nameAt = name ? fileOffset(image, sections, count, *name) : std::nullopt;
        if (!nameAt || *nameAt >= image.size()) return false;
        const std::string_view rest = image.substr(*nameAt);
        if (rest.substr(0, rest.find('\0')) == wanted) return true;
    }
    return false;
}

LibraryFacts libraryFacts(const std::wstring& path)
{
    const std::string bytes = fileBytes(path);
    const std::string_view image = bytes;
    const auto dos = at<IMAGE_DOS_HEADER>(image, 0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0) return {};
    const std::size_t headers = static_cast<std::size_t>(dos->e_lfanew);
    const auto signature = at<DWORD>(image, headers);
    const auto file = at<IMAGE_FILE_HEADER>(image, headers + sizeof(DWORD));
    if (!signature || *signature != IMAGE_NT_SIGNATURE || !file) return {};
    LibraryFacts facts;
    if (file->Machine == programMachine)
        facts.width = Width::program;
    else if (file->Machine == IMAGE_FILE_MACHINE_AMD64 || file->Machine == IMAGE_FILE_MACHINE_I386)
        facts.width = Width::other;
    else
        return {};
    const std::size_t optional = headers + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    const std::size_t sections = optional + file->SizeOfOptionalHeader;
    std::optional<IMAGE_DATA_DIRECTORY> exports;
    if (const auto wide = at<IMAGE_OPTIONAL_HEADER64>(image, optional);
        wide && wide->Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC &&
        wide->NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXPORT)
        exports = wide->DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    else if (const auto narrow = at<IMAGE_OPTIONAL_HEADER32>(image, optional);
             narrow && narrow->Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC &&
             narrow->NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXPORT)
        exports = narrow->DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    facts.firebird3 =
        exports && exports->Size != 0 &&
        exportsName(image, sections, file->NumberOfSections, exports->VirtualAddress, "fb_get_master_interface");
    return facts;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string quoted(const std::wstring& path)
{
    return "\"" + utf8FromWide(path) + "\"";
}

std::string otherWidthText(const std::wstring& path)
{
    return "fbclient.dll em " + quoted(path) + " é de " + otherBits + " bits, e este programa é de " + programBits +
           " bits";
}

// Which library a connection loads: the installation's, beside the program,
// where it is a Firebird 3 client of the program's width; otherwise the
// program's own; where neither is there, the one Windows' search path
// finds. A file that is no Windows library at all is tried where it lies,
// so that loading it says what it is.
enum class Source { installation, own, searchPath, none };

struct Choice {
    Source source = Source::none;
    std::wstring folder;
    std::wstring installation;
    std::wstring own;
    bool installationPresent = false;
    Width installationWidth = Width::unknown;
    // Why the installation's library was passed over, after "o "; empty
    // where it was not.
    std::string installationPassedOver;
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
    if (choice.installationPresent) {
        const LibraryFacts installation = libraryFacts(choice.installation);
        choice.installationWidth = installation.width;
        if (installation.width == Width::other)
            choice.installationPassedOver = otherWidthText(choice.installation);
        else if (installation.width == Width::program && !installation.firebird3)
            choice.installationPassedOver =
                "fbclient.dll em " + quoted(choice.installation) + " não é o cliente do Firebird 3 ou posterior";
    }
    choice.ownPresent = exists(choice.own);
    if (choice.ownPresent) choice.ownWidth = libraryFacts(choice.own).width;
    if (choice.installationPresent && choice.installationPassedOver.empty())
        choice.source = Source::installation;
    else if (choice.ownPresent && choice.ownWidth != Width::other)
        choice.source = Source::own;
    else if (!choice.installationPresent && !choice.ownPresent)
        choice.source = Source::searchPath;
    return choice;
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

// Why no library can be tried: the installation's was passed over and the
// program's own is missing or of the other width, or the program's own is
// of the other width and the installation has none.
std::string noneText(const Choice& choice)
{
    if (!choice.installationPresent) return "O " + otherWidthText(choice.own) + ". " + ownFolderRemedy() + ".";
    const std::string ownProblem =
        choice.ownPresent
            ? "o " + otherWidthText(choice.own)
            : std::string("o de ") + programBits + " bits que acompanha o programa não está em " + quoted(choice.own);
    return "O " + choice.installationPassedOver + "; " + ownProblem + ". " + ownFolderRemedy() + ".";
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
            return quoted(choice.own) + ", o do Quelvarn: o " + choice.installationPassedOver;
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
