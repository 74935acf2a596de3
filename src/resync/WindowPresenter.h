#pragma once

#include "resync/RunEvents.h"
#include "resync/WindowOps.h"

namespace qv::resync {

/// The window's side of a start and a run: turns what happens into the
/// window's control changes, dialogs and pacing, and keeps the count the bar
/// shows. It holds no Qt, so that tests drive it with a recorder.
class WindowPresenter : public RunListener {
public:
    explicit WindowPresenter(WindowOps& window) : window_(window) {}

    void startFailed(StartFailure failure, const std::string& text) override;
    void connected(const std::string& server, const std::string& folder) override;
    void runStarted() override;
    void entryStarted(int position, const CatalogueEntry& entry) override;
    void entryFailed(const CatalogueEntry& entry, EntryFailure failure, const std::string& text) override;
    void entryDone(const CatalogueEntry&, const EntryResult&) override {}
    void entryFinished(const CatalogueEntry& entry) override;
    void runFinished(const RunSummary& summary) override;

    /// The bar's position: the entries handled so far.
    int position() const { return position_; }

private:
    WindowOps& window_;
    int position_ = 0;
};

}  // namespace qv::resync
