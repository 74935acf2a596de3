/*
 * Finds, loads and binds the Firebird client library at run time. The choice looks at two fixed
 * places beside the program and reads the headers of what lies there without loading it; only then
 * is the chosen file loaded and its functions resolved, which ends in either a complete table or a
 * described failure. That result is kept in one static for the process: asking for the entry
 * points creates it and throws if it is a failure, while asking whether the client is loaded
 * answers false until then. Reporting the choice repeats the search alone and loads nothing.
 */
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
constexpr int programBits = 64;
#else
constexpr WORD programMachine = IMAGE_FILE_MACHINE_I386;
constexpr int programBits = 32;
#endif

// The file a module was loaded from; the program's own for none.
std::wstring pathOf(HMODULE library)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // A path that does not fit is cut and the returned length equals the buffer's size, so
        // only a smaller length proves the path whole; otherwise the buffer doubles, 260 to 520
        // and so on. A failed call returns 0 and gives an empty path.
        const DWORD length = GetModuleFileNameW(library, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring programFolder()
{
    const std::wstring path = pathOf(nullptr);
    // Keeps the trailing separator, so names can be appended directly: "C:\App\qv.exe" gives
    // "C:\App\". Without a separator, npos + 1 wraps to 0 and the folder is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

using Width = LibraryWidth;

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
    // The size is checked before anything is allocated. Failures here and below give an empty
    // string, in which no header can be found, so the library's width stays unknown.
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
    // The offset is compared first because the unsigned subtraction would wrap for one past the
    // end. With 100 bytes and offset 98, 2 bytes remain and a DWORD of 4 is refused.
    if (offset > image.size() || image.size() - offset < sizeof(Structure)) return std::nullopt;
    Structure read{};
    // Copied rather than pointed to, since an offset taken from the file need not be aligned for
    // the structure.
    std::memcpy(&read, image.data() + offset, sizeof read);
    return read;
}

// The file offset of an address the loader would map, by the sections.
std::optional<std::size_t> fileOffset(std::string_view image, std::size_t sections, WORD count, DWORD address)
{
    for (WORD index = 0; index < count; ++index) {
        const auto section = at<IMAGE_SECTION_HEADER>(image, sections + index * sizeof(IMAGE_SECTION_HEADER));
        if (!section) return std::nullopt;
        // Either size may be the larger: the raw one is padded to the file's alignment, the
        // virtual one may include memory the file does not store.
        const DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
        // For a section at address 0x2000 with raw data at 0x600, address 0x2100 gives offset
        // 0x700. The result may still lie past the end of the image, so callers check it against
        // the image's size.
        if (address >= section->VirtualAddress && address - section->VirtualAddress < size)
            return std::size_t{section->PointerToRawData} + (address - section->VirtualAddress);
    }
    return std::nullopt;
}

bool exportsName(std::string_view image, std::size_t sections, WORD count, DWORD exports, std::string_view wanted)
{
    // The export directory and its name table hold addresses as mapped in memory, so each one
    // passes through fileOffset before it can be read from the file.
    const auto directoryAt = fileOffset(image, sections, count, exports);
    const auto directory = directoryAt ? at<IMAGE_EXPORT_DIRECTORY>(image, *directoryAt) : std::nullopt;
    if (!directory) return false;
    const auto namesAt = fileOffset(image, sections, count, directory->AddressOfNames);
    if (!namesAt) return false;
    for (DWORD index = 0; index < directory->NumberOfNames; ++index) {
        const auto name = at<DWORD>(image, *namesAt + index * sizeof(DWORD));
        const auto nameAt = name ? fileOffset(image, sections, count, *name) : std::nullopt;
        // A name that cannot be located ends the search as "not exported", so a damaged table is
        // never read past the image.
        if (!nameAt || *nameAt >= image.size()) return false;
        const std::string_view rest = image.substr(*nameAt);
        // Compares the whole name up to its terminator, so a longer export that merely begins with
        // the wanted text does not match.
        if (rest.substr(0, rest.find('\0')) == wanted) return true;
    }
    return false;
}

LibraryFacts libraryFacts(const std::wstring& path)
{
    const std::string bytes = fileBytes(path);
    const std::string_view image = bytes;
    const auto dos = at<IMAGE_DOS_HEADER>(image, 0);
    // A negative header offset is refused before the cast below would turn it into a huge unsigned
    // one.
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
    // The section table follows the optional header, whose length the file states itself; the two
    // layouts differ in size, so sizeof would not do for both.
    const std::size_t sections = optional + file->SizeOfOptionalHeader;
    std::optional<IMAGE_DATA_DIRECTORY> exports;
    // Magic lies at the same place in both layouts, so reading the wrong one first is harmless:
    // its magic does not match and the other is tried. The layout is taken from the file, not from
    // the program's width, so a library of the other width can be read too.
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

// Which library a connection loads: the installation's, beside the program,
// where it is a Firebird 3 client of the program's width; otherwise the
// program's own; where neither is there, the one Windows' search path
// finds. A file that is no Windows library at all is tried where it lies,
// so that loading it says what it is.
struct Choice {
    ClientLibraryChoice facts;
    std::wstring installation;
    std::wstring own;
};

Choice chooseLibrary()
{
    Choice choice;
    ClientLibraryChoice& facts = choice.facts;
    const std::wstring folder = programFolder();
    choice.installation = folder + clientLibraryName;
    choice.own = folder + ownClientFolder + L"\\" + clientLibraryName;
    facts.programBits = programBits;
    // Drops the trailing separator for display; the full paths above still need it.
    facts.folder = utf8FromWide(folder.substr(0, folder.size() - 1));
    facts.installation = utf8FromWide(choice.installation);
    facts.own = utf8FromWide(choice.own);
    facts.installationPresent = exists(choice.installation);
    if (facts.installationPresent) {
        const LibraryFacts installation = libraryFacts(choice.installation);
        facts.installationWidth = installation.width;
        // An unknown width sets no reason for passing the file over, so it stays eligible and the
        // load itself reports the error.
        if (installation.width == Width::other)
            facts.passedOver = PassedOver::otherWidth;
        else if (installation.width == Width::program && !installation.firebird3)
            facts.passedOver = PassedOver::beforeFirebird3;
    }
    facts.ownPresent = exists(choice.own);
    if (facts.ownPresent) facts.ownWidth = libraryFacts(choice.own).width;
    // The search path is used only if both files are absent. Windows looks in the program's folder
    // first, so falling back to it after passing over the installation's file would find that same
    // file again. If no branch applies, source keeps its initial value.
    if (facts.installationPresent && facts.passedOver == PassedOver::no)
        facts.source = LibrarySource::installation;
    else if (facts.ownPresent && facts.ownWidth != Width::other)
        facts.source = LibrarySource::own;
    else if (!facts.installationPresent && !facts.ownPresent)
        facts.source = LibrarySource::searchPath;
    return choice;
}

LoadError loadErrorOf(LibrarySource source, DWORD error)
{
    if (source == LibrarySource::none) return LoadError::other;
    if (error == ERROR_BAD_EXE_FORMAT) return LoadError::noImage;
    if (source == LibrarySource::searchPath &&
        (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
        return LoadError::notFound;
    // The installation's and the own file were seen to exist before loading, so "module not found"
    // here points to a library they depend on. On the search path the two cases cannot be told
    // apart, and that error has already become notFound.
    if (error == ERROR_MOD_NOT_FOUND) return LoadError::companionMissing;
    return LoadError::other;
}

HMODULE loadChosen(const Choice& choice)
{
    switch (choice.facts.source) {
    case LibrarySource::installation:
        // The flag makes Windows look for the library's own dependencies in the library's folder
        // instead of the program's, which matters most for the copy in the subfolder.
        return LoadLibraryExW(choice.installation.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    case LibrarySource::own: return LoadLibraryExW(choice.own.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    case LibrarySource::searchPath: return LoadLibraryW(clientLibraryName);
    case LibrarySource::none: break;
    }
    return nullptr;
}

template <class Function>
Function entryPoint(HMODULE library, const char* name, bool& complete)
{
    const FARPROC found = GetProcAddress(library, name);
    // Once false, complete stays false, so one check after all the lookups covers every function.
    complete = complete && found != nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

struct Loaded {
    std::optional<fb::ClientEntryPoints> entryPoints;
    ClientLibraryFailure failure;
};

Loaded load()
{
    const Choice choice = chooseLibrary();
    const HMODULE library = loadChosen(choice);
    if (!library) {
        // Read straight after the failed load, before another call can overwrite it. With no
        // source nothing was loaded, and the thread's last error would be a leftover.
        const DWORD error = choice.facts.source == LibrarySource::none ? 0 : GetLastError();
        return {std::nullopt, {choice.facts, loadErrorOf(choice.facts.source, error), error, {}}};
    }
    bool complete = true;
    // The order must match the fields of ClientEntryPoints. decltype uses only each function's
    // type, so these lines need no link to the library.
    const fb::ClientEntryPoints found{
        entryPoint<decltype(&Firebird::fb_get_master_interface)>(library, "fb_get_master_interface", complete),
        entryPoint<decltype(&fb_shutdown)>(library, "fb_shutdown", complete),
        entryPoint<decltype(&fb_shutdown_callback)>(library, "fb_shutdown_callback", complete),
        entryPoint<decltype(&fb_sqlstate)>(library, "fb_sqlstate", complete),
        entryPoint<decltype(&isc_portable_integer)>(library, "isc_portable_integer", complete)};
    // Names the file actually loaded, which for the search path is not known beforehand.
    if (!complete) return {std::nullopt, {choice.facts, LoadError::none, 0, utf8FromWide(pathOf(library))}};
    // The module is not freed, because the table's pointers lead into it.
    return {found, {}};
}

const Loaded& loaded()
{
    // Initialised once, even with several threads calling. A failure is kept as well, so a library
    // put in place later is not noticed until the program restarts.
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
    if (!library.entryPoints) throw ClientLibraryUnusable(library.failure);
    return *library.entryPoints;
}

bool clientLoaded()
{
    // loadTried is tested first because loaded() would itself start the load; after a failed try
    // the missing table still gives false.
    return loadTried && loaded().entryPoints.has_value();
}

}  // namespace fb

std::optional<ClientLibraryChoice> clientLibraryChoice()
{
    // Examines the files afresh, so the answer can differ from what was loaded if they have
    // changed since.
    return chooseLibrary().facts;
}

}  // namespace qv::db
