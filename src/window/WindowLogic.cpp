/*
 * Forwards start, run and stop to a session that reports through the presenter.
 */
#include "window/WindowLogic.h"

namespace qv::window {

WindowLogic::WindowLogic(WindowControls& window)
    : presenter_(window), session_(presenter_, db::Transactions::perStatement)
{
    // Captures window by reference, so the window must outlive this handler.
    session_.connection().setBusyHandler([&window](bool busy) { window.showBusy(busy); });
}

void WindowLogic::start(const settings::InstallFiles& files)
{
    session_.start(files);
}

void WindowLogic::run()
{
    session_.run(resync::RunKind::window());
}

void WindowLogic::stop()
{
    session_.requestStop();
}

}  // namespace qv::window
