#pragma once

#include "settings/InstallPaths.h"
#include "window/FormLayout.h"
#include "window/WindowControls.h"
#include "window/WindowLogic.h"

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <array>
#include <memory>
#include <type_traits>

namespace qv::app {

/// A GDI object of the window's own, deleted with it.
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

/// The program's one window on Windows, in Win32: its controls in their
/// stored places, and the operations its logic calls on them.
class TForm1 : public window::WindowControls {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    /// Reads the installation's settings and connects; any dialog it raises
    /// comes before the window is shown.
    void FormCreate(const settings::InstallFiles& files);
    void Show();
    /// Runs the window until it is closed; the program's exit status.
    int exec();

    /// The click on btnAtualizar: the run over every generator.
    void btnAtualizarClick();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void dispatch(MSG& message);
    void close();
    void paintProgressBar(const DRAWITEMSTRUCT& item) const;
    void fitToText(std::size_t label, bool keepStoredSize);

    void setCaption(window::Label label, const std::string& text) override;
    void setLabelVisible(window::Label label, bool visible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int position) override;
    void setProgressMaximum(int maximum) override;
    void showDialog(const std::string& text, window::DialogKind kind) override;
    void showMessage(const std::string& text) override;
    void showBusy(bool busy) override;
    void processEvents() override;
    void pause(int milliseconds) override;

    HINSTANCE instance_;
    HWND Form1 = nullptr;
    HWND Image1 = nullptr;
    HWND ProgressBar = nullptr;
    std::array<HWND, 6> labels_{};  // in the layout's order: Label1, lbProgresso, lbParcial, Label2, Label3, Label4
    HWND btnAtualizar = nullptr;
    std::array<OwnedFont, 6> labelFonts_;
    OwnedFont buttonFont_;
    OwnedBitmap emblem_;
    OwnedIcon icon_;
    int progressPosition_ = 0;
    int progressMaximum_ = 100;
    bool busy_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool quitSeen_ = false;
    window::WindowLogic logic_{*this};
};

}  // namespace qv::app
