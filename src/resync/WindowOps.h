#pragma once

#include <string>

namespace qv::resync {

/// The labels a start and a run write.
enum class Label { Label1, lbProgresso, lbParcial };

enum class DialogType { mtError, mtInformation };

/// What may be done to the window's controls. The window implements it;
/// tests substitute a recorder, so no test ever waits on a modal dialog.
class WindowOps {
public:
    virtual ~WindowOps() = default;

    virtual void setCaption(Label label, const std::string& text) = 0;
    virtual void setVisible(Label label, bool visible) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;

    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressMax(int maximum) = 0;

    /// A modal message dialog with one OK button; returns when dismissed.
    virtual void MessageDlg(const std::string& text, DialogType type) = 0;
    /// A modal plain message box, captioned with the application title.
    virtual void ShowMessage(const std::string& text) = 0;

    /// Handles every pending window event, then returns.
    virtual void ProcessMessages() = 0;
    virtual void Sleep(int milliseconds) = 0;
};

}  // namespace qv::resync
