/*
 * Turns each call the window logic makes into plain data that a test can compare. A setter first
 * updates the field holding the latest state and then appends a text line to the shared event log,
 * so an onEvent callback already sees the new state.
 */
#include "support/WindowRecorder.h"

namespace qv::test {
namespace fs = std::filesystem;

void Recorder::record(std::string event)
{
    events.push_back(std::move(event));
    // The callback gets a reference into events, which a later push_back may invalidate; it must
    // copy the text to keep it.
    if (onEvent) onEvent(events.back());
}

void Recorder::setCaption(window::Label label, const std::string& text)
{
    captions[label] = text;
    record("caption " + std::to_string(static_cast<int>(label)) + " " + text);
}

void Recorder::setLabelVisible(window::Label label, bool isVisible)
{
    visible[label] = isVisible;
    record("visible " + std::to_string(static_cast<int>(label)) + (isVisible ? " true" : " false"));
}

void Recorder::setButtonEnabled(bool enabled)
{
    buttonEnabled = enabled;
    record(enabled ? "button enabled" : "button disabled");
}

void Recorder::setProgressPosition(int value)
{
    position = value;
    record("position " + std::to_string(value));
}

void Recorder::setProgressMaximum(int value)
{
    maximum = value;
    record("max " + std::to_string(value));
}

void Recorder::showDialog(const std::string& text, window::DialogKind kind)
{
    dialogs.push_back({kind, text});
    record(std::string(kind == window::DialogKind::error ? "error " : "information ") + text);
}

void Recorder::showMessage(const std::string& text)
{
    messages.push_back(text);
    record("message " + text);
}

void Recorder::showBusy(bool busy)
{
    busyDepth += busy ? 1 : -1;
    // Adds 1 for a show and 0 for a hide: true, true, false leaves busyShown at 2 and busyDepth at
    // 1.
    busyShown += busy;
}

void Recorder::processEvents()
{
    record("process events");
    if (onProcessEvents) onProcessEvents();
}

}  // namespace qv::test
