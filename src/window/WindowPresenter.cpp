#include "window/WindowPresenter.h"

#include "ties/GeneratorList.h"
#include "resync/StopSignals.h"
#include "words/FailureWords.h"

namespace qv::window {
namespace {

constexpr const char* completionMessage = "Atualização Concluída!";
constexpr int pauseAfterEntryMilliseconds = 50;

// Told to stop by a signal: the program is on its way out, and a dialog
// would only hold it up.
bool stopSignalled()
{
    return resync::stopSignal() != 0;
}

}  // namespace

void WindowPresenter::showDialog(const std::string& text, DialogKind kind)
{
    if (!stopSignalled()) window_.showDialog(text, kind);
}

void WindowPresenter::showMessage(const std::string& text)
{
    if (!stopSignalled()) window_.showMessage(text);
}

void WindowPresenter::startFailed(resync::StartFailure failure, const resync::Failure& why)
{
    const std::string text = words::failureText(why);
    if (failure == resync::StartFailure::settingsFile) {
        showDialog(text, DialogKind::error);
        window_.setButtonEnabled(false);
        window_.setCaption(Label::Label1, text);
        return;
    }
    showMessage(text);
    window_.setButtonEnabled(false);
}

void WindowPresenter::connected(const std::string& server, const std::string& folder)
{
    window_.setCaption(Label::Label1, "IP: " + server + "  Base: " + folder);
}

void WindowPresenter::runStarted(int)
{
    window_.setLabelVisible(Label::lbProgresso, true);
    window_.setLabelVisible(Label::lbParcial, true);
    position_ = 0;
    window_.setProgressPosition(position_);
    window_.setProgressMaximum(ties::runTotal);
}

void WindowPresenter::entryStarted(int, const resync::PlannedEntry& entry)
{
    window_.setCaption(Label::lbProgresso, "Atualizando " + entry.generator);
}

void WindowPresenter::entryFailed(const resync::PlannedEntry& entry, const resync::EntryFailed& failed)
{
    showDialog(resync::entryFailureText(entry.generator, words::failureText(failed.why)), DialogKind::error);
}

// After every entry, failed or not: the window handles its events, pauses,
// and the counter shows one less than the entries handled, then the bar moves.
void WindowPresenter::entryFinished(const resync::PlannedEntry&)
{
    window_.processEvents();
    window_.pause(pauseAfterEntryMilliseconds);
    window_.setCaption(Label::lbParcial, std::to_string(position_) + "/" + std::to_string(ties::runTotal));
    ++position_;
    window_.setProgressPosition(position_);
}

// A run stopped by a close or a signal shows nothing more.
void WindowPresenter::runFinished(const resync::RunSummary& summary)
{
    if (summary.interrupted) return;
    window_.setButtonEnabled(false);
    window_.setLabelVisible(Label::lbProgresso, false);
    showDialog(completionMessage, DialogKind::information);
}

}  // namespace qv::window
