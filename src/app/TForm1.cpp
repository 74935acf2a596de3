/*
 * Builds the window from Qt widgets at the places FormLayout stores, and carries out what the
 * window logic asks of it. FormCreate() starts the logic and a click on the button runs it, both
 * on the window's own thread. Events during a run are therefore handled only inside
 * processEvents() and the message boxes' own loops. A stop signal and a closed window both end in
 * the logic's stop().
 */
#include "app/TForm1.h"

#include "app/AppTitle.h"
#include "app/FlatProgressBar.h"
#include "resync/RunEvents.h"
#include "settings/InstallPaths.h"
#include "window/FormLayout.h"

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
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at file scope.
    Q_INIT_RESOURCE(quelvarn);
}

namespace qv::app {
namespace {

using window::FormLayout;

QFont fontOf(window::Font stored)
{
    QFont font(QString::fromLatin1(stored.family));
    // In pixels, not points, so that the size does not depend on the screen's logical DPI.
    font.setPixelSize(stored.pixelHeight);
    return font;
}

QRect rectOf(window::Place place)
{
    return {place.left, place.top, place.width, place.height};
}

// Labels size themselves to their text. The stored sizes are those of the
// stored captions in the stored fonts; where a fallback font sets the caption
// wider, the label grows (a right-aligned one to the left) instead of cutting it.
void fitToText(QLabel* label, QRect stored)
{
    const QSize text = label->sizeHint();
    const QSize size(std::max(stored.width(), text.width()), std::max(stored.height(), text.height()));
    // QRect::right() is left + width - 1, hence the + 1. A right-aligned label at left 100, 50
    // wide, whose text needs 70, gets 149 + 1 - 70 = 80, and its edge stays at 150.
    const int left = label->alignment() & Qt::AlignRight ? stored.right() + 1 - size.width() : stored.left();
    label->setGeometry(QRect(QPoint(left, stored.top()), size));
}

QLabel* makeLabel(QWidget* parent, const window::LabelLayout& stored)
{
    auto* label =
        new QLabel(QString::fromUtf8(stored.caption.data(), static_cast<qsizetype>(stored.caption.size())), parent);
    label->setObjectName(QString::fromLatin1(stored.name));
    label->setAlignment((stored.alignedRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    label->setGeometry(rectOf(stored.place));
    label->setFont(fontOf(stored.font));
    label->setVisible(stored.visible);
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
    // Must come before the first use of :/emblem.png below, which would not be found otherwise.
    registerResources();
    setWindowTitle(QString::fromLatin1(FormLayout::caption));
    setWindowIcon(QIcon(QStringLiteral(":/emblem.png")));
    // CustomizeWindowHint turns off the default title bar buttons, so just those listed here
    // appear; maximize is left out to suit the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(fontOf(FormLayout::font));
    setFixedSize(FormLayout::clientWidth, FormLayout::clientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/emblem.png")));
    Image1->setGeometry(rectOf(FormLayout::image));

    ProgressBar = new FlatProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(rectOf(FormLayout::progressBar));
    ProgressBar->setFillColor(FormLayout::progressFillBgr);

    // In the order of FormLayout::labels(), since the loop pairs them by index; label() relies on
    // the same order.
    QLabel** const labels[] = {&Label1, &lbProgresso, &lbParcial, &Label2, &Label3, &Label4};
    for (std::size_t i = 0; i < FormLayout::labels().size(); ++i) {
        *labels[i] = makeLabel(this, FormLayout::labels()[i]);
        fitToText(*labels[i], (*labels[i])->geometry());
    }

    btnAtualizar = new QPushButton(QString::fromLatin1(FormLayout::buttonCaption), this);
    btnAtualizar->setObjectName(QString::fromLatin1(FormLayout::buttonName));
    btnAtualizar->setGeometry(rectOf(FormLayout::button));
    btnAtualizar->setFocus();
    connect(btnAtualizar, &QPushButton::clicked, this, &TForm1::btnAtualizarClick);

    // Subtracting the window's own centre gives the corner that centres it: 400 wide on 1920
    // available, 959 - 199 = 760. Without a screen the position is left to the system.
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
    // Stop first: rejecting a box lets its exec() return into the logic, which must know by then
    // that it is to stop.
    logic_.stop();
    // The message boxes here are made without a parent, so they are found among the top-level
    // windows.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window)) box->reject();
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window goes at once, even during a run; the run is still on the call stack and returns
    // when the logic heeds the stop.
    logic_.stop();
    event->accept();
}

QLabel* TForm1::label(window::Label which) const
{
    QLabel* const inLayoutOrder[] = {Label1, lbProgresso, lbParcial, Label2, Label3, Label4};
    return inLayoutOrder[FormLayout::indexOf(which)];
}

void TForm1::setCaption(window::Label which, const std::string& text)
{
    QLabel* target = label(which);
    // Labels size themselves to their text; a right-aligned one keeps its right edge.
    const int rightEdge = target->x() + target->width();
    target->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Unlike fitToText(), this may shrink the label below its stored size. Right-aligned at x 80
    // and 70 wide, the edge is 150; a new text 40 wide moves the label to 110.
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
    // By default Qt guesses the format, and a text that looks like markup would be shown as rich
    // text.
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
    // Override cursors stack, so each call with true needs one with false, or the wait cursor
    // stays.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::processEvents()
{
    // This also delivers clicks and close requests, so closeEvent() can run in the middle of
    // logic_.run().
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm1::pause(int milliseconds)
{
    // Blocks the window's thread: nothing is repainted or answered until the logic calls
    // processEvents() again.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace qv::app
