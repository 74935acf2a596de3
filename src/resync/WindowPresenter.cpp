#include "resync/WindowPresenter.h"

#include "resync/ResyncSession.h"

namespace qv::resync {

void WindowPresenter::startFailed(StartFailure failure, const std::string& text)
{
    if (failure == StartFailure::settingsFile) {
        window_.MessageDlg(text, DialogType::mtError);
        window_.setButtonEnabled(false);
        window_.setCaption(Label::Label1, text);
        return;
    }
    window_.ShowMessage(text);
    window_.setButtonEnabled(false);
}

void WindowPresenter::connected(const std::string& server, const std::string& folder)
{
    window_.setCaption(Label::Label1, "IP: " + server + "  Base: " + folder);
}

void WindowPresenter::runStarted()
{
    window_.setVisible(Label::lbProgresso, true);
    window_.setVisible(Label::lbParcial, true);
    position_ = 0;
    window_.setProgressPosition(position_);
    window_.setProgressMax(runTotal);
}

void WindowPresenter::entryStarted(int, const CatalogueEntry& entry)
{
    window_.setCaption(Label::lbProgresso, "Atualizando " + entry.NomeGen);
}

void WindowPresenter::entryFailed(const CatalogueEntry& entry, EntryFailure, const std::string& text)
{
    window_.MessageDlg(entryFailureText(entry.NomeGen, text), DialogType::mtError);
}

// After every entry, failed or not: the window handles its events, pauses,
// and the counter shows one less than the entries handled, then the bar moves.
void WindowPresenter::entryFinished(const CatalogueEntry&)
{
    window_.ProcessMessages();
    window_.Sleep(50);
    window_.setCaption(Label::lbParcial, std::to_string(position_) + "/" + std::to_string(runTotal));
    ++position_;
    window_.setProgressPosition(position_);
}

// A run stopped by a close or a signal shows nothing more.
void WindowPresenter::runFinished(const RunSummary& summary)
{
    if (summary.interrupted) return;
    window_.setButtonEnabled(false);
    window_.setVisible(Label::lbProgresso, false);
    window_.MessageDlg(completionMessage, DialogType::mtInformation);
}

}  // namespace qv::resync
