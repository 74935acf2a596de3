// Looks at the window of quelvarn.exe from outside, as a user's eyes and
// hands would, for the tests under wine: what its controls say and where they
// are, what a message box says, and a click, a press of OK, a close.
//   window_probe window          the window's client size and each control
//   window_probe dialog          the caption and text of the message box shown
//   window_probe ok              presses the message box's OK
//   window_probe click           clicks Atualizar
//   window_probe close           asks the window to close
//   window_probe gone            waits until the window is no longer shown
//   window_probe shot FILE.bmp   the window's client area as a 24-bit BMP
// Each waits up to 60 s for what it needs and ends with 1 when it is not there.
#include "db/win32/WideText.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    return qv::db::utf8FromWide(text);
}

std::wstring textOf(HWND window)
{
    wchar_t text[4096] = L"";
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

template <typename Find>
HWND waitFor(Find find)
{
    for (int tries = 0; tries < 600; ++tries) {
        if (HWND found = find()) return found;
        Sleep(100);
    }
    return nullptr;
}

// The window once shown: before that the program is still connecting.
HWND form()
{
    const HWND found = FindWindowW(L"TForm1", nullptr);
    return found && IsWindowVisible(found) ? found : nullptr;
}

// Callbacks are called by Windows' own convention, which on 32 bits is not
// the compiler's: named functions, not lambdas.
BOOL CALLBACK keepShownDialog(HWND window, LPARAM result)
{
    if (classOf(window) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

// A message box: a dialog of the standard class with a static text of id 0xFFFF.
HWND messageBox()
{
    HWND found = nullptr;
    EnumWindows(keepShownDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK printControl(HWND child, LPARAM parent)
{
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(HWND_DESKTOP, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&place), 2);
    std::printf("control %d %s %s %s %ld,%ld,%ld,%ld %s\n", GetDlgCtrlID(child), utf8(classOf(child)).c_str(),
                IsWindowVisible(child) ? "shown" : "hidden", IsWindowEnabled(child) ? "enabled" : "disabled",
                place.left, place.top, place.right - place.left, place.bottom - place.top, utf8(textOf(child)).c_str());
    return TRUE;
}

int printWindow(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    std::printf("client %ldx%ld\n", client.right, client.bottom);
    std::printf("caption %s\n", utf8(textOf(window)).c_str());
    EnumChildWindows(window, printControl, reinterpret_cast<LPARAM>(window));
    return 0;
}

// The client area as the screen shows it, bottom row first, as BMP keeps it.
int writeShot(HWND window, const wchar_t* file)
{
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const int rowBytes = (width * 3 + 3) & ~3;
    std::string pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), '\0');
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* out = _wfopen(file, L"wb");
    if (!out) return 1;
    std::fwrite(&fileHeader, sizeof fileHeader, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::string command = argc > 1 ? utf8(argv[1]) : "";
    if (command == "gone") {
        for (int tries = 0; tries < 600; ++tries) {
            if (!form()) return 0;
            Sleep(100);
        }
        return 1;
    }
    const bool wantsDialog = command == "dialog" || command == "ok";
    const HWND target = wantsDialog ? waitFor(messageBox) : waitFor(form);
    if (!target) {
        std::fprintf(stderr, "window_probe %s: nothing to %s\n", command.c_str(), wantsDialog ? "read" : "find");
        return 1;
    }
    if (command == "window") return printWindow(target);
    if (command == "dialog") {
        std::printf("%s: %s\n", utf8(textOf(target)).c_str(), utf8(textOf(GetDlgItem(target, 0xFFFF))).c_str());
        return 0;
    }
    if (command == "ok") return PostMessageW(target, WM_COMMAND, IDOK, 0) ? 0 : 1;
    if (command == "click") {
        const HWND button = FindWindowExW(target, nullptr, L"BUTTON", L"Atualizar");
        return button && PostMessageW(button, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (command == "close") return PostMessageW(target, WM_CLOSE, 0, 0) ? 0 : 1;
    if (command == "shot" && argc > 2) return writeShot(target, argv[2]);
    std::fprintf(stderr, "window_probe: window, dialog, ok, click, close, gone or shot FILE\n");
    return 64;
}
