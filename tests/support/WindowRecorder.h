#pragma once

#include "window/WindowControls.h"
#include "window/WindowLogic.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

/// Stands in for the window: records what the logic does to it.
class Recorder : public window::WindowControls {
public:
    struct Dialog {
        window::DialogKind kind;
        std::string text;
    };

    std::map<window::Label, std::string> captions;
    std::map<window::Label, bool> visible;
    bool buttonEnabled = true;
    int position = 0;
    int maximum = 100;
    std::vector<Dialog> dialogs;        // showDialog, in order
    std::vector<std::string> messages;  // showMessage, in order
    std::vector<std::string> events;    // everything but the busy pointer, in order
    std::function<void()> onProcessEvents;
    std::function<void(const std::string&)> onEvent;  // called with each event as it is recorded
    int pausedMilliseconds = 0;
    int busyDepth = 0;  // above 0 while the busy pointer shows
    int busyShown = 0;  // how often it was shown

    void setCaption(window::Label label, const std::string& text) override;
    void setLabelVisible(window::Label label, bool isVisible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int value) override;
    void setProgressMaximum(int value) override;
    void showDialog(const std::string& text, window::DialogKind kind) override;
    void showMessage(const std::string& text) override;
    void showBusy(bool busy) override;
    void processEvents() override;
    void pause(int milliseconds) override { pausedMilliseconds += milliseconds; }

private:
    void record(std::string event);
};

/// The window's own logic, with a recorder in place of the window.
struct RecordedWindow {
    Recorder window;
    window::WindowLogic logic{window};
};

}  // namespace qv::test
