#pragma once

#include <string>

namespace qv::app {

/// Whether a window can be shown here. On Linux that needs a display
/// (DISPLAY or WAYLAND_DISPLAY) or a platform chosen by QT_QPA_PLATFORM;
/// without one, the window library would abort the program.
bool hasDesktopSession();

/// What the program says where no window can be shown.
std::string noDesktopMessage();
/// What it says where the display it was given cannot be reached (a DISPLAY
/// left from a session that has ended, say).
std::string unreachableDisplayMessage();

}  // namespace qv::app
