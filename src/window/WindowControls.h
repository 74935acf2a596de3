#pragma once

#include <string>

namespace qv::window {

/// The labels a start and a run write, by the window's names for them.
enum class Label { Label1, lbProgresso, lbParcial };

enum class DialogKind { error, information };

/// What the window's logic may do to the window. The window implements it;
/// tests substitute a recorder, so no test ever waits on a modal dialog.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    virtual void setCaption(Label label, const std::string& text) = 0;
    virtual void setLabelVisible(Label label, bool visible) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;

    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressMaximum(int maximum) = 0;

    /// A modal message dialog with one OK button; returns when dismissed.
    virtual void showDialog(const std::string& text, DialogKind kind) = 0;
    /// A modal plain message box, captioned with the application title.
    virtual void showMessage(const std::string& text) = 0;
    /// The busy pointer while the database works, or the usual one.
    virtual void showBusy(bool busy) = 0;

    /// Handles every pending window event, then returns.
    virtual void processEvents() = 0;
    virtual void pause(int milliseconds) = 0;
};

}  // namespace qv::window
