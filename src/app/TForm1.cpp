#include "app/TForm1.h"

#include "Version.h"
#include "app/AppTitle.h"
#include "app/FlatProgressBar.h"
#include "resync/RunEvents.h"
#include "settings/InstallPaths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

// The emblem lives in a static library, whose resources must be registered by hand.
static void registerResources()
{
    Q_INIT_RESOURCE(quelvarn);
}

namespace qv::app {
namespace {

constexpr int progressFillBgr = 33023;  // an orange: red 255, green 128, blue 0

QFont fontOf(const char* family, int pixelHeight)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    return font;
}

// Labels size themselves to their text. The stored sizes are those of the
// stored captions in the stored fonts; where a fallback font sets the caption
// wider, the label grows (a right-aligned one to the left) instead of cutting it.
void fitToText(QLabel* label, QRect stored)
{
    const QSize text = label->sizeHint();
    const QSize size(std::max(stored.width(), text.width()), std::max(stored.height(), text.height()));
    const int left = label->alignment() & Qt::AlignRight ? stored.right() + 1 - size.width() : stored.left();
    label->setGeometry(QRect(QPoint(left, stored.top()), size));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                  Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

QString executableTitle()
{
    const std::filesystem::path name = settings::executablePath().filename();
    return applicationTitle(QString::fromStdU16String(name.u16string()));
}

}  // namespace

QString dialogText(const std::string& text)
{
    const std::string shown = resync::withLineBreaks(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    registerResources();
    setWindowTitle(QStringLiteral("VOSKE - Quelvarn"));
    setWindowIcon(QIcon(QStringLiteral(":/emblem.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(fontOf("Tahoma", 11));
    setFixedSize(457, 177);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/emblem.png")));
    Image1->setGeometry(392, 110, 73, 75);

    Label1 = makeLabel(this, "Label1", QString(), {16, 78, 3, 13});
    Label1->setFont(fontOf("Tahoma", 11));

    ProgressBar = new FlatProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 101, 425, 11);
    ProgressBar->setFillColor(progressFillBgr);

    lbProgresso = makeLabel(this, "lbProgresso", QStringLiteral("lbProgresso"), {16, 115, 56, 13});
    lbProgresso->hide();
    lbParcial = makeLabel(this, "lbParcial", QStringLiteral("lbParcial"), {402, 115, 39, 13}, Qt::AlignRight);
    lbParcial->hide();

    Label2 = makeLabel(this, "Label2", QStringLiteral("Conectado em:"), {16, 62, 73, 13});
    Label2->setFont(fontOf("Tahoma", 11));
    Label3 = makeLabel(this, "Label3", QStringLiteral("Quelvarn"), {16, 11, 228, 22});
    Label3->setFont(fontOf("MicrogrammaDMedExt", 19));
    Label4 = makeLabel(this, "Label4", QStringLiteral("v " QUELVARN_VERSION), {250, 20, 44, 11});
    Label4->setFont(fontOf("MicrogrammaDMedExt", 9));

    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), this);
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    btnAtualizar->setGeometry(200, 144, 75, 25);
    btnAtualizar->setFocus();
    connect(btnAtualizar, &QPushButton::clicked, this, &TForm1::btnAtualizarClick);

    for (QLabel* label : {Label1, lbProgresso, lbParcial, Label2, Label3, Label4}) fitToText(label, label->geometry());

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm1::FormCreate(const settings::InstallFiles& files)
{
    logic_.start(files);
}

void TForm1::btnAtualizarClick()
{
    logic_.run();
}

void TForm1::stopRequested()
{
    logic_.stop();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window)) box->reject();
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    logic_.stop();
    event->accept();
}

QLabel* TForm1::label(window::Label which) const
{
    switch (which) {
    case window::Label::Label1: return Label1;
    case window::Label::lbProgresso: return lbProgresso;
    case window::Label::lbParcial: return lbParcial;
    }
    return nullptr;
}

void TForm1::setCaption(window::Label which, const std::string& text)
{
    QLabel* target = label(which);
    // Labels size themselves to their text; a right-aligned one keeps its right edge.
    const int rightEdge = target->x() + target->width();
    target->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    target->adjustSize();
    if (target->alignment() & Qt::AlignRight) target->move(rightEdge - target->width(), target->y());
}

void TForm1::setLabelVisible(window::Label which, bool visible)
{
    label(which)->setVisible(visible);
}

void TForm1::setButtonEnabled(bool enabled)
{
    btnAtualizar->setEnabled(enabled);
}

void TForm1::setProgressPosition(int position)
{
    ProgressBar->setPosition(position);
}

void TForm1::setProgressMaximum(int maximum)
{
    ProgressBar->setMaximum(maximum);
}

void TForm1::showDialog(const std::string& text, window::DialogKind kind)
{
    const bool isError = kind == window::DialogKind::error;
    QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::Information,
                    isError ? QStringLiteral("Error") : QStringLiteral("Information"), dialogText(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, executableTitle(), dialogText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::showBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm1::pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace qv::app
