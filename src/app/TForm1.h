#pragma once

#include "resync/ResyncSession.h"
#include "resync/WindowOps.h"
#include "resync/WindowPresenter.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qv::app {

class FlatProgressBar;

/// The program's one window: its controls in their stored places, and the
/// window operations its logic calls.
class TForm1 : public QWidget, public resync::WindowOps {
public:
    explicit TForm1(QWidget* parent = nullptr);

    /// Reads the installation's settings and connects; any dialog it raises
    /// comes before the window is shown.
    void FormCreate(const resync::InstallFiles& files);

    /// The click on btnAtualizar: the run over every generator.
    void btnAtualizarClick();
    /// Brings one generator into line with its column.
    void Quelvarn(const std::string& NomeGen, const std::string& TabelaCampo, const std::string& Tabela);
    /// The bar's position.
    int progressPosition() const;

    /// SIGINT or SIGTERM: taken as a close request. Idle, the window closes;
    /// during a run, the run stops after the entry in progress; any dialog
    /// open goes away and no further one is shown.
    void stopRequested();

    void setCaption(resync::Label label, const std::string& text) override;
    void setVisible(resync::Label label, bool visible) override;
    void setButtonEnabled(bool enabled) override;
    void setProgressPosition(int position) override;
    void setProgressMax(int maximum) override;
    void MessageDlg(const std::string& text, resync::DialogType type) override;
    void ShowMessage(const std::string& text) override;
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;

    using QWidget::setVisible;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label(resync::Label which) const;

    QLabel* Image1;
    QLabel* Label1;
    FlatProgressBar* ProgressBar;
    QLabel* lbProgresso;
    QLabel* lbParcial;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* btnAtualizar;
    resync::WindowPresenter presenter_{*this};
    resync::ResyncSession session_{presenter_};
};

/// A dialog's text as the dialog shows it: each carriage return a line break.
QString dialogText(const std::string& text);

}  // namespace qv::app
