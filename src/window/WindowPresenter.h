#pragma once

#include "resync/RunEvents.h"
#include "window/WindowControls.h"

namespace qv::window {

/// The window's side of a start and a run: turns what happens into the
/// window's control changes, dialogs and pacing, and keeps the count the bar
/// shows. Once a stop signal has arrived it shows no further dialog.
class WindowPresenter : public resync::RunListener {
public:
    explicit WindowPresenter(WindowControls& window) : window_(window) {}

    void startFailed(resync::StartFailure failure, const resync::Failure& why) override;
    void connected(const std::string& server, const std::string& folder) override;
    void runStarted(int total) override;
    void entryStarted(int position, const resync::PlannedEntry& entry) override;
    void entryFailed(const resync::PlannedEntry& entry, const resync::EntryFailed& failed) override;
    void entryFinished(const resync::PlannedEntry& entry) override;
    void runFinished(const resync::RunSummary& summary) override;

private:
    void showDialog(const std::string& text, DialogKind kind);
    void showMessage(const std::string& text);

    WindowControls& window_;
    int position_ = 0;  // the bar's position: the entries handled so far
};

}  // namespace qv::window
