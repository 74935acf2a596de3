#include "cli/StandardStreams.h"
#include "db/win32/WideText.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <io.h>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>

namespace qv::cli {
namespace {

// A program started without a standard handle (by a service, by another
// program's CreateProcess) writes to the null device, not into nothing.
void openMissingOnNullDevice()
{
    struct Standard {
        DWORD id;
        std::FILE* stream;
        const wchar_t* mode;
    };
    for (const Standard& standard : {Standard{STD_INPUT_HANDLE, stdin, L"r"}, Standard{STD_OUTPUT_HANDLE, stdout, L"w"},
                                     Standard{STD_ERROR_HANDLE, stderr, L"w"}}) {
        const HANDLE handle = GetStdHandle(standard.id);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        if (_wfreopen(L"NUL", standard.mode, standard.stream) == nullptr) continue;
        SetStdHandle(standard.id, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(standard.stream))));
    }
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The bytes at the end of the text that begin a UTF-8 sequence not yet whole:
// kept for the next write, so that no character is cut in two.
std::size_t unfinishedTail(const char* text, std::size_t length)
{
    for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
        const auto byte = static_cast<unsigned char>(text[length - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

// A console shows UTF-16 whatever its code page: the program's UTF-8 is
// handed to WriteConsoleW whole characters at a time.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(text_.data(), text_.data() + text_.size()); }

protected:
    int_type overflow(int_type character) override
    {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
        return character;
    }

    int sync() override
    {
        const auto length = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t whole = length - unfinishedTail(pbase(), length);
        const std::wstring wide = db::wideFromUtf8(std::string_view(pbase(), whole));
        DWORD written = 0;
        const bool wrote = wide.empty() || WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()),
                                                         &written, nullptr) != 0;
        std::memmove(text_.data(), pbase() + whole, length - whole);
        setp(text_.data(), text_.data() + text_.size());
        pbump(static_cast<int>(length - whole));
        return wrote ? 0 : -1;
    }

private:
    HANDLE console_;
    std::array<char, 4096> text_{};
};

// The stream for one standard handle: a console's own writer, or the C
// runtime's stream, which takes UTF-8 bytes as they are to a file or a pipe.
class StandardStream {
public:
    StandardStream(DWORD id, std::ostream& runtimeStream)
    {
        const HANDLE handle = GetStdHandle(id);
        if (!isConsole(handle)) {
            stream_ = &runtimeStream;
            return;
        }
        consoleBuffer_.emplace(handle);
        console_.emplace(&*consoleBuffer_);
        stream_ = &*console_;
    }
    std::ostream& stream() { return *stream_; }

private:
    std::optional<ConsoleBuffer> consoleBuffer_;
    std::optional<std::ostream> console_;
    std::ostream* stream_ = nullptr;
};

}  // namespace

struct StandardStreams::Platform {
    StandardStream out{STD_OUTPUT_HANDLE, std::cout};
    StandardStream err{STD_ERROR_HANDLE, std::cerr};
};

StandardStreams::StandardStreams()
{
    openMissingOnNullDevice();
    platform_ = std::make_unique<Platform>();
    // As with the C runtime's own: a failure is said at once, after the lines before it.
    err().tie(&out());
    err().setf(std::ios::unitbuf);
}

StandardStreams::~StandardStreams()
{
    out().flush();
}

std::ostream& StandardStreams::out()
{
    return platform_->out.stream();
}

std::ostream& StandardStreams::err()
{
    return platform_->err.stream();
}

bool StandardStreams::outIsTerminal() const
{
    return isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool StandardStreams::startedInOwnConsole() const
{
    std::array<DWORD, 2> processes{};
    return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

void StandardStreams::waitForEnter()
{
    out().flush();
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace qv::cli
