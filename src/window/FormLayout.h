#pragma once

#include "window/WindowControls.h"

#include <array>
#include <string>

namespace qv::window {

/// A control's stored place in the window, in pixels of its client area.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

struct Font {
    const char* family;
    int pixelHeight;
};

/// A label as the window stores it: its caption, place, font and alignment.
/// Labels size themselves to their text; a right-aligned one keeps its right
/// edge.
struct LabelLayout {
    const char* name;
    std::string caption;
    Place place;
    Font font;
    bool alignedRight;
    bool visible;
};

/// The window's one layout, which every face of it (Qt on Linux, Win32 on
/// Windows) builds from.
struct FormLayout {
    static constexpr const char* caption = "VOSKE - Quelvarn";
    static constexpr int clientWidth = 457;
    static constexpr int clientHeight = 177;
    static constexpr Font font{"Tahoma", 11};
    static constexpr Place image{392, 110, 73, 75};
    static constexpr Place progressBar{16, 101, 425, 11};
    static constexpr int progressFillBgr = 33023;  // an orange: red 255, green 128, blue 0
    static constexpr const char* buttonName = "btnAtualizar";
    static constexpr const char* buttonCaption = "Atualizar";
    static constexpr Place button{200, 144, 75, 25};

    /// Label1, lbProgresso, lbParcial, Label2, Label3, Label4, in that order.
    static const std::array<LabelLayout, 6>& labels();
    /// The place in labels() of a label the logic writes.
    static std::size_t indexOf(Label label);
};

/// The share of the progress bar's track its fill covers, from 0 to 1: the
/// bar runs from 0, and a position at or above its maximum draws it full.
double filledFraction(int position, int maximum);

}  // namespace qv::window
