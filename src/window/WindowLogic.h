#pragma once

#include "resync/ResyncSession.h"
#include "window/WindowControls.h"
#include "window/WindowPresenter.h"

namespace qv::window {

/// The window's logic, wired once: the session, the presenter that turns what
/// it hears into the window's controls, and the busy pointer. The window
/// holds one; the tests drive one with a recorder in place of the window.
class WindowLogic {
public:
    explicit WindowLogic(WindowControls& window);

    /// Reads the installation's settings and connects; any dialog comes before
    /// the window is shown.
    void start(const settings::InstallFiles& files);
    /// The run over every generator, each statement committed on its own.
    void run();
    /// A close request or a stop signal: a run stops after the entry in progress.
    void stop();

    resync::ResyncSession& session() { return session_; }

private:
    WindowPresenter presenter_;
    // Tells the presenter what happens: declared after it.
    resync::ResyncSession session_;
};

}  // namespace qv::window
