/*
 * Builds the main window straight on Win32 and carries out what the window logic asks of it.
 * Windows calls procedure, which finds the object through the window's user data and passes the
 * message to handle; a button click there starts the run. The run happens inside that click, on
 * the same thread, and the window stays alive because the logic calls processEvents, which
 * dispatches messages in the middle of it. The flags running_, closeAfterRun_ and quitSeen_ keep
 * that nesting in order: no second run starts, a close waits for the run to end, and a quit
 * message taken during the run still ends exec.
 */
#include "app/win32/TForm1.h"

#include "db/win32/WideText.h"
#include "resync/RunEvents.h"
#include "settings/InstallPaths.h"
#include "window/ApplicationTitle.h"

#include <objidl.h>
#include <shlwapi.h>
// GDI+ reads the emblem, a PNG; its headers want min and max of their own.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <string>

namespace qv::app {
namespace {

using window::FormLayout;

constexpr wchar_t windowClass[] = L"TForm1";
constexpr int emblemResource = 1;
constexpr UINT_PTR progressBarId = 100;
constexpr UINT_PTR buttonId = 101;
// Labels take the ids from here up, 200 to 205, clear of the button's 101, by which WM_COMMAND is
// told apart.
constexpr UINT_PTR firstLabelId = 200;

std::wstring wide(std::string_view utf8)
{
    return db::wideFromUtf8(utf8);
}

// The negative height asks for the height of the characters themselves; a positive one would mean
// the line cell, with its internal leading, and give smaller letters.
OwnedFont fontOf(window::Font stored)
{
    return OwnedFont(CreateFontW(-stored.pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                 wide(stored.family).c_str()));
}

// The text's size in the control's font.
SIZE textSize(HWND control, const std::wstring& text)
{
    // A fresh device context carries the system's default font, so the control's own must be
    // selected before measuring and the previous one put back before release.
    HDC context = GetDC(control);
    const HGDIOBJ previous = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    // An empty text has no extent; the font's height keeps the label one line high.
    size.cy = std::max<LONG>(size.cy, metrics.tmHeight);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return size;
}

std::wstring controlText(HWND control)
{
    // One more than the length, for the terminating null that GetWindowTextW writes; the resize
    // then cuts the text to the characters really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The emblem, a PNG among the program's resources, as a bitmap and an icon.
class Emblem {
public:
    // A failure at any step leaves bitmap_ and icon_ empty, and the window is then built without
    // them.
    explicit Emblem(HINSTANCE instance)
    {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) return;
        const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(emblemResource), MAKEINTRESOURCEW(10));  // RCDATA
        const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
        const auto* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        IStream* stream = bytes ? SHCreateMemStream(bytes, SizeofResource(instance, found)) : nullptr;
        if (!stream) return;
        auto* image = Gdiplus::Bitmap::FromStream(stream);
        if (image && image->GetLastStatus() == Gdiplus::Ok) {
            HBITMAP bitmap = nullptr;
            HICON icon = nullptr;
            // The bitmap is drawn over the button face colour, the window's background, so
            // transparent parts of the PNG blend into the form.
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            if (image->GetHBITMAP(Gdiplus::Color(GetRValue(face), GetGValue(face), GetBValue(face)), &bitmap) ==
                Gdiplus::Ok)
                bitmap_.reset(bitmap);
            if (image->GetHICON(&icon) == Gdiplus::Ok) icon_.reset(icon);
        }
        // The image goes before its stream, and both before the destructor shuts GDI+ down.
        delete image;
        stream->Release();
    }
    ~Emblem()
    {
        if (token_) Gdiplus::GdiplusShutdown(token_);
    }
    Emblem(const Emblem&) = delete;
    Emblem& operator=(const Emblem&) = delete;

    OwnedBitmap bitmap_;
    OwnedIcon icon_;

private:
    // Zero until GDI+ has started, which tells the destructor whether there is anything to shut
    // down.
    ULONG_PTR token_ = 0;
};

// wchar_t is 16 bits on Windows, so copying between wstring and u16string unit by unit keeps the
// UTF-16 text as it is.
std::wstring executableTitle()
{
    const std::u16string name = settings::executablePath().filename().u16string();
    const auto lowerCase = [](std::u16string_view text) {
        std::wstring lowered(text.begin(), text.end());
        CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
        return std::u16string(lowered.begin(), lowered.end());
    };
    const std::u16string title = window::applicationTitle(name, lowerCase);
    return {title.begin(), title.end()};
}

}  // namespace

TForm1::TForm1(HINSTANCE instance) : instance_(instance)
{
    // Comes first because the window class below takes icon_. The handles are moved out, so they
    // outlast the Emblem and its GDI+ session.
    Emblem emblem(instance);
    emblem_ = std::move(emblem.bitmap_);
    icon_ = std::move(emblem.icon_);

    WNDCLASSEXW registered{};
    registered.cbSize = sizeof registered;
    registered.lpfnWndProc = procedure;
    registered.hInstance = instance;
    registered.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush as its index plus one.
    registered.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    registered.lpszClassName = windowClass;
    registered.hIcon = icon_.get();
    RegisterClassExW(&registered);

    // A fixed-size window: no sizing border, no maximize box.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // Starts as the client area and is grown by the caption and borders. Its left and top turn
    // negative, hence the subtractions for width and height.
    RECT frame{0, 0, FormLayout::clientWidth, FormLayout::clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The last argument, this, reaches procedure in WM_NCCREATE, before the call returns.
    Form1 = CreateWindowExW(0, windowClass, wide(FormLayout::caption).c_str(), style,
                            workArea.left + (workArea.right - workArea.left - width) / 2,
                            workArea.top + (workArea.bottom - workArea.top - height) / 2, width, height, nullptr,
                            nullptr, instance, this);

    const auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD childStyle, window::Place place,
                           UINT_PTR id) {
        return CreateWindowExW(0, kind, text.c_str(), WS_CHILD | childStyle, place.left, place.top, place.width,
                               place.height, Form1, reinterpret_cast<HMENU>(id), instance, nullptr);
    };
    Image1 = child(L"STATIC", L"", WS_VISIBLE | SS_BITMAP, FormLayout::image, 0);
    if (emblem_) SendMessageW(Image1, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(emblem_.get()));
    // The picture sits at the top left of its stored place, which is larger than it.
    SetWindowPos(Image1, nullptr, 0, 0, FormLayout::image.width, FormLayout::image.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SS_OWNERDRAW makes the control send its parent WM_DRAWITEM, which paintProgressBar answers.
    ProgressBar = child(L"STATIC", L"", WS_VISIBLE | SS_OWNERDRAW, FormLayout::progressBar, progressBarId);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const window::LabelLayout& stored = FormLayout::labels()[i];
        labels_[i] = child(L"STATIC", wide(stored.caption),
                           (stored.visible ? WS_VISIBLE : 0) | SS_NOPREFIX | (stored.alignedRight ? SS_RIGHT : SS_LEFT),
                           stored.place, firstLabelId + i);
        // The font must be set before fitToText, which measures with it. WM_SETFONT doesn't hand
        // over ownership, so labelFonts_ keeps the handle while the label uses it.
        labelFonts_[i] = fontOf(stored.font);
        SendMessageW(labels_[i], WM_SETFONT, reinterpret_cast<WPARAM>(labelFonts_[i].get()), FALSE);
        fitToText(i, true);
    }
    btnAtualizar = child(L"BUTTON", wide(FormLayout::buttonCaption), WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                         FormLayout::button, buttonId);
    buttonFont_ = fontOf(FormLayout::font);
    SendMessageW(btnAtualizar, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_.get()), FALSE);
}

TForm1::~TForm1()
{
    // Form1 is already null if the user closed the window. The window must be gone before its
    // class can be unregistered; the fonts, bitmap and icon are members and are freed after both.
    if (Form1) DestroyWindow(Form1);
    UnregisterClassW(windowClass, instance_);
}

void TForm1::FormCreate(const settings::InstallFiles& files)
{
    logic_.start(files);
}

void TForm1::Show()
{
    ShowWindow(Form1, SW_SHOW);
    UpdateWindow(Form1);
    SetFocus(btnAtualizar);
}

int TForm1::exec()
{
    // GetMessageW gives 0 for WM_QUIT and -1 on an error, and both end the loop. quitSeen_ covers
    // a WM_QUIT that processEvents has already removed from the queue, for which GetMessageW would
    // wait in vain.
    MSG message;
    while (!quitSeen_ && GetMessageW(&message, nullptr, 0, 0) > 0) dispatch(message);
    return 0;
}

// Tab and Enter move and press as in a dialog while the window is there.
void TForm1::dispatch(MSG& message)
{
    if (Form1 && IsDialogMessageW(Form1, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Returns only when the run is over. A close during the run has merely hidden the window, so that
// the logic still has its controls; the window is destroyed here.
void TForm1::btnAtualizarClick()
{
    running_ = true;
    logic_.run();
    running_ = false;
    if (closeAfterRun_) DestroyWindow(Form1);
}

// A close request: a run stops after the statement in progress, the window
// goes as soon as the close is handled, and the program ends when the run has.
void TForm1::close()
{
    logic_.stop();
    if (!running_) {
        DestroyWindow(Form1);
        return;
    }
    closeAfterRun_ = true;
    ShowWindow(Form1, SW_HIDE);
}

LRESULT CALLBACK TForm1::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent before WM_NCCREATE find no object in the user data and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        // Set here because handle passes Form1 to DefWindowProcW while CreateWindowExW is still
        // running.
        form->Form1 = window;
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == buttonId && HIWORD(wParam) == BN_CLICKED && !running_) btnAtualizarClick();
        return 0;
    case WM_DRAWITEM: paintProgressBar(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_SETCURSOR:
        // Windows asks again whenever the mouse moves; the default answer would bring back the
        // class's arrow during a run.
        if (busy_) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_CLOSE: close(); return 0;
    case WM_DESTROY:
        // With the user data cleared, the messages that still follow, such as WM_NCDESTROY, go to
        // DefWindowProcW and no longer reach handle, whose Form1 is now null.
        SetWindowLongPtrW(Form1, GWLP_USERDATA, 0);
        Form1 = nullptr;
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(Form1, message, wParam, lParam);
}

void TForm1::paintProgressBar(const DRAWITEMSTRUCT& item) const
{
    const RECT& whole = item.rcItem;
    // The track: the shadow colour lightened by half, as Qt's bar draws it.
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // The cap comes before the cast, which would wrap: 128 becomes 192, while 200 gives 300 and is
    // held at 255.
    const auto lighter = [](BYTE channel) { return static_cast<BYTE>(std::min(255, channel * 3 / 2)); };
    HBRUSH track =
        CreateSolidBrush(RGB(lighter(GetRValue(shadow)), lighter(GetGValue(shadow)), lighter(GetBValue(shadow))));
    FillRect(item.hDC, &whole, track);
    DeleteObject(track);
    const double share = window::filledFraction(progressPosition_, progressMaximum_);
    RECT filled = whole;
    // Adding 0.5 rounds to the nearest pixel: a track 300 wide at a share of 0.125 gives 37.5 and
    // fills 38.
    filled.right = whole.left + static_cast<LONG>((whole.right - whole.left) * share + 0.5);
    // The stored colour is Windows' own 0x00BBGGRR.
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(FormLayout::progressFillBgr));
    FillRect(item.hDC, &filled, fill);
    DeleteObject(fill);
}

// Labels size themselves to their text; at the start no smaller than stored.
// A right-aligned one keeps its right edge.
void TForm1::fitToText(std::size_t label, bool keepStoredSize)
{
    const window::LabelLayout& stored = FormLayout::labels()[label];
    const SIZE text = textSize(labels_[label], controlText(labels_[label]));
    RECT now{};
    GetWindowRect(labels_[label], &now);
    // GetWindowRect answers in screen coordinates, but SetWindowPos places a child in its parent's
    // client coordinates.
    MapWindowPoints(HWND_DESKTOP, Form1, reinterpret_cast<POINT*>(&now), 2);
    const int width = keepStoredSize ? std::max<int>(stored.place.width, text.cx) : text.cx;
    const int height = keepStoredSize ? std::max<int>(stored.place.height, text.cy) : text.cy;
    // A right edge at 200 and a new width of 60 put the left edge at 140.
    const int left = stored.alignedRight ? now.right - width : now.left;
    SetWindowPos(labels_[label], nullptr, left, now.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The whole form is repainted with its background erased, which also clears the strip a
    // shrunken label uncovers.
    InvalidateRect(Form1, nullptr, TRUE);
}

void TForm1::setCaption(window::Label label, const std::string& text)
{
    const std::size_t index = FormLayout::indexOf(label);
    // The text must be set first, since fitToText reads it back from the control. The label may
    // now become smaller than its stored size.
    SetWindowTextW(labels_[index], wide(text).c_str());
    fitToText(index, false);
}

void TForm1::setLabelVisible(window::Label label, bool visible)
{
    ShowWindow(labels_[FormLayout::indexOf(label)], visible ? SW_SHOW : SW_HIDE);
}

void TForm1::setButtonEnabled(bool enabled)
{
    EnableWindow(btnAtualizar, enabled);
}

void TForm1::setProgressPosition(int position)
{
    progressPosition_ = position;
    // No erase is needed: paintProgressBar covers the whole bar with the track before it draws the
    // fill.
    InvalidateRect(ProgressBar, nullptr, FALSE);
}

void TForm1::setProgressMaximum(int maximum)
{
    progressMaximum_ = maximum;
    InvalidateRect(ProgressBar, nullptr, FALSE);
}

void TForm1::showDialog(const std::string& text, window::DialogKind kind)
{
    const bool isError = kind == window::DialogKind::error;
    // MessageBoxW runs a message loop of its own and returns once the dialog is dismissed, so the
    // caller waits here while the form, as owner, is disabled.
    MessageBoxW(Form1, wide(resync::withLineBreaks(text)).c_str(), isError ? L"Error" : L"Information",
                MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

void TForm1::showMessage(const std::string& text)
{
    MessageBoxW(Form1, wide(resync::withLineBreaks(text)).c_str(), executableTitle().c_str(), MB_OK);
}

void TForm1::showBusy(bool busy)
{
    busy_ = busy;
    // WM_SETCURSOR comes only with mouse activity; this changes the pointer at once, and busy_
    // keeps it so.
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

// Empties the queue without waiting for more.
void TForm1::processEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitSeen_ = true;
            return;
        }
        dispatch(message);
    }
}

// Blocks the thread, so messages wait until the next processEvents. The value must not be
// negative: as a DWORD, -1 is INFINITE.
void TForm1::pause(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace qv::app
