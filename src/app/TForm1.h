#pragma once

#include "settings/InstallPaths.h"
#include "window/WindowControls.h"
#include "window/WindowLogic.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qv::app {

class FlatProgressBar;

/// The program's one window: its controls in their stored places, and the
/// operations its logic calls on them.
class TForm1 : public QWidget, public window::WindowControls {
public:
    explicit TForm1(QWidget* parent = nullptr);

    /// Reads the installation's settings and connects; any dialog it raises
    /// comes before the window is shown.
    void FormCreate(const settings::InstallFiles& files);

    /// The click on btnAtualizar: the run over every generator.
    void btnAtualizarClick();

    /// SIGINT or SIGTERM: taken as a close request. Idle, the window closes;
    /// during a run, the run stops after the entry in progress; any dialog
    /// open goes away and no further one is shown.
    void stopRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label(window::Label which) const;

    void setCaption(window::Label label, const std::string& text) override;
    void setLabelVisible(window::Label label, bool visible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int position) override;
    void setProgressMaximum(int maximum) override;
    void showDialog(const std::string& text, window::DialogKind kind) override;
    void showMessage(const std::string& text) override;
    void showBusy(bool busy) override;
    void processEvents() override;
    void pause(int milliseconds) override;

    QLabel* Image1;
    QLabel* Label1;
    FlatProgressBar* ProgressBar;
    QLabel* lbProgresso;
    QLabel* lbParcial;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* btnAtualizar;
    window::WindowLogic logic_{*this};
};

/// A dialog's text as the dialog shows it: each carriage return a line break.
QString dialogText(const std::string& text);

}  // namespace qv::app
