/*
 * Holds the window's label table, maps a Label to its row, and computes the progress bar's fill.
 */
#include "window/FormLayout.h"

#include "Version.h"

#include <algorithm>

namespace qv::window {

const std::array<LabelLayout, 6>& FormLayout::labels()
{
    static const std::array<LabelLayout, 6> stored{{
        {"Label1", "", {16, 78, 3, 13}, {"Tahoma", 11}, false, true},
        {"lbProgresso", "lbProgresso", {16, 115, 56, 13}, {"Tahoma", 11}, false, false},
        {"lbParcial", "lbParcial", {402, 115, 39, 13}, {"Tahoma", 11}, true, false},
        {"Label2", "Conectado em:", {16, 62, 73, 13}, {"Tahoma", 11}, false, true},
        {"Label3", "Quelvarn", {16, 11, 228, 22}, {"MicrogrammaDMedExt", 19}, false, true},
        {"Label4", "v " QUELVARN_VERSION, {250, 20, 44, 11}, {"MicrogrammaDMedExt", 9}, false, true},
    }};
    return stored;
}

// Must follow the row order in labels(): lbParcial gives 2, the third row.
std::size_t FormLayout::indexOf(Label label)
{
    switch (label) {
    case Label::Label1: return 0;
    case Label::lbProgresso: return 1;
    case Label::lbParcial: return 2;
    }
    return 0;
}

double filledFraction(int position, int maximum)
{
    // Avoids dividing by zero: position 0 of 0 is full, -1 of 0 empty.
    if (maximum <= 0) return position >= maximum ? 1.0 : 0.0;
    // The cast prevents integer division: 50 of 200 gives 0.25, not 0.
    return std::clamp(static_cast<double>(position) / maximum, 0.0, 1.0);
}

}  // namespace qv::window
