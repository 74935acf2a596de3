/*
 * Decides from the environment whether a window can open, and words the messages for when it
 * can't.
 */
#include "app/DesktopSession.h"

#include <cstdlib>

namespace qv::app {
namespace {

// A variable set to the empty string counts as unset.
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool hasDesktopSession()
{
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

std::string noDesktopMessage()
{
    return "quelvarn: esta janela precisa de uma sessão gráfica (não há DISPLAY nem WAYLAND_DISPLAY). "
           "Num servidor sem tela, use quelvarn-cli, que faz o mesmo trabalho no terminal.";
}

std::string unreachableDisplayMessage()
{
    // Only variables with a value are named, joined by a comma when both have one: " (DISPLAY=:0,
    // WAYLAND_DISPLAY=wayland-0)". With neither, the parenthesis is left out.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string named;
    if (display && *display) named = "DISPLAY=" + std::string(display);
    if (wayland && *wayland) named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    return "quelvarn: a janela não pôde ser aberta na tela indicada" + (named.empty() ? "" : " (" + named + ")") +
           ". Confira se a sessão gráfica ainda está aberta; num servidor sem tela, use quelvarn-cli, que faz o "
           "mesmo trabalho no terminal.";
}

}  // namespace qv::app
