/*
 * Tests the program's window at three depths: the form built in-process and read through its child
 * widgets, small units used without the form, and the built executable started as a process of its
 * own. The fixture tests find controls by object name, drive them through the WindowControls
 * interface and compare what the widgets then hold. Tests that create widgets share one
 * QApplication, which has to exist first. The run test uses a scratch database and the real event
 * loop, so its figures depend on how its timers and the run's event handling interleave.
 */
#include "support/Installation.h"
#include "support/Processes.h"
#include "app/AppTitle.h"
#include "app/FlatProgressBar.h"
#include "app/TForm1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

using qv::app::FlatProgressBar;
using qv::app::TForm1;
using qv::window::Label;

namespace {

// Built on the first call and shared from then on, since Qt allows one application object per
// process. QApplication keeps references to argc and argv, so both are static and outlive the
// call.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "TForm1Test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

class TForm1Fixture : public ::testing::Test {
protected:
    template <class T = QLabel>
    T* control(const char* name)
    {
        // findChild matches the type as well as the name, so a wrong T gives a null pointer just
        // as an unknown name does.
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    // Members are initialised in declaration order; with form above this line the window would be
    // built without a QApplication, and Qt aborts.
    QApplication& app = application();  // before the window
    TForm1 form;
};

}  // namespace

TEST_F(TForm1Fixture, ClientAreaIsFixedWithCloseAndMinimiseOnly)
{
    EXPECT_EQ(form.size(), QSize(457, 177));
    // Equal minimum and maximum sizes are what prevent resizing; the size check alone would also
    // pass on a resizable window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VOSKE - Quelvarn"));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.windowIcon().pixmap(70, 70).toImage(), QPixmap(QStringLiteral(":/emblem.png")).toImage())
        << "the emblem is the window's icon";
}

TEST_F(TForm1Fixture, OpensCentredOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // manhattanLength adds the distances on both axes, so one pixel of rounding on each, 1 + 1 =
    // 2, still counts as centred.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(TForm1Fixture, ControlsStandInTheirStoredPlacesAndStates)
{
    struct Expected {
        const char* name;
        QRect geometry;
        QString caption;
        bool visible;
        const char* family;
        int pixelHeight;
    };
    const Expected labels[] = {
        {"Label1", {16, 78, 3, 13}, QString(), true, "Tahoma", 11},
        {"lbProgresso", {16, 115, 56, 13}, QStringLiteral("lbProgresso"), false, "Tahoma", 11},
        {"lbParcial", {402, 115, 39, 13}, QStringLiteral("lbParcial"), false, "Tahoma", 11},
        {"Label2", {16, 62, 73, 13}, QStringLiteral("Conectado em:"), true, "Tahoma", 11},
        {"Label3", {16, 11, 228, 22}, QStringLiteral("Quelvarn"), true, "MicrogrammaDMedExt", 19},
        {"Label4", {250, 20, 44, 11}, QStringLiteral("v 1.0.0.5"), true, "MicrogrammaDMedExt", 9},
    };
    // isVisible is true only once the parent is shown too, so without this call the labels
    // expected to be visible would fail.
    form.show();
    for (const Expected& e : labels) {
        SCOPED_TRACE(e.name);
        QLabel* label = control(e.name);
        ASSERT_NE(label, nullptr);
        // Stored place; the stored size unless the machine's font needs more room.
        EXPECT_EQ(label->y(), e.geometry.y());
        // A right-aligned label keeps its right edge and grows to the left. For lbParcial that
        // edge is 402 + 39 - 1 = 440, as QRect::right() counts the last pixel inside.
        EXPECT_EQ(label->alignment() & Qt::AlignRight ? label->geometry().right() : label->x(),
                  label->alignment() & Qt::AlignRight ? e.geometry.right() : e.geometry.x());
        EXPECT_GE(label->width(), e.geometry.width());
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_GE(label->height(), e.geometry.height());
        EXPECT_EQ(label->text(), e.caption);
        EXPECT_EQ(label->isVisible(), e.visible);
        EXPECT_EQ(label->font().family(), QString::fromLatin1(e.family));
        EXPECT_EQ(label->font().pixelSize(), e.pixelHeight);
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
    // The loop picks the edge by the label's actual alignment, so this line makes sure that
    // lbParcial really went through the right-edge branch.
    EXPECT_TRUE(control("lbParcial")->alignment() & Qt::AlignRight);

    QLabel* image = control("Image1");
    EXPECT_EQ(image->geometry(), QRect(392, 110, 73, 75));
    EXPECT_EQ(image->pixmap().size(), QSize(70, 70));
    EXPECT_TRUE(image->alignment() & Qt::AlignTop);
    EXPECT_TRUE(image->alignment() & Qt::AlignLeft);

    auto* bar = control<FlatProgressBar>("ProgressBar");
    EXPECT_EQ(bar->geometry(), QRect(16, 101, 425, 11));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->position(), 0);
    EXPECT_EQ(bar->fillColor(), QColor(255, 128, 0));

    auto* button = control<QPushButton>("btnAtualizar");
    EXPECT_EQ(button->geometry(), QRect(200, 144, 75, 25));
    EXPECT_EQ(button->text(), QStringLiteral("Atualizar"));
    EXPECT_TRUE(button->isEnabled());
    // Compares in both directions: the button must accept Tab, and no other widget of the form
    // may.
    for (QWidget* child : form.findChildren<QWidget*>())
        EXPECT_EQ(bool(child->focusPolicy() & Qt::TabFocus), child == button) << child->objectName().toStdString();
}

TEST_F(TForm1Fixture, CounterKeepsItsRightEdgeAsItsTextChanges)
{
    QLabel* counter = control("lbParcial");
    qv::window::WindowControls& controls = form;
    for (const char* text : {"0/73", "9/73", "73/73"}) {
        SCOPED_TRACE(text);
        controls.setCaption(Label::lbParcial, text);
        EXPECT_EQ(counter->text(), QString::fromLatin1(text));
        // x plus width is one past the last pixel: 402 + 39 = 441, where right() would give 440.
        EXPECT_EQ(counter->x() + counter->width(), 441);
        EXPECT_EQ(counter->y(), 115);
    }
}

TEST_F(TForm1Fixture, WindowOperationsReachTheirControls)
{
    qv::window::WindowControls& controls = form;
    controls.setCaption(Label::Label1, "IP:   Base: /srv/");
    EXPECT_EQ(control("Label1")->text(), QStringLiteral("IP:   Base: /srv/"));
    EXPECT_EQ(control("Label1")->x(), 16);
    controls.setLabelVisible(Label::lbProgresso, true);
    // The form is not shown in this test, so isVisible would be false whatever the call did;
    // isHidden reports the label's own setting.
    EXPECT_FALSE(control("lbProgresso")->isHidden());
    controls.setButtonEnabled(false);
    EXPECT_FALSE(control<QPushButton>("btnAtualizar")->isEnabled());
    controls.setProgressMaximum(73);
    controls.setProgressPosition(74);
    EXPECT_EQ(control<FlatProgressBar>("ProgressBar")->position(), 74);
    EXPECT_EQ(control<FlatProgressBar>("ProgressBar")->maximum(), 73);
    controls.showBusy(true);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    controls.showBusy(false);
    // Override cursors form a stack shared by the whole application. A null result proves that the
    // busy cursor was taken off again and cannot carry over into later tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(FlatProgressBar, NeitherPositionNorMaxIsClamped)
{
    application();
    FlatProgressBar bar;
    bar.setMaximum(73);
    bar.setPosition(74);
    EXPECT_EQ(bar.position(), 74);
    EXPECT_EQ(bar.maximum(), 73);
    EXPECT_DOUBLE_EQ(bar.filledFraction(), 1.0);
    bar.setPosition(0);
    // At position 0 a plain division by -5 would give an empty bar, yet the bar has to count as
    // full here.
    bar.setMaximum(-5);
    EXPECT_EQ(bar.maximum(), -5);
    EXPECT_DOUBLE_EQ(bar.filledFraction(), 1.0);
    bar.setMaximum(100);
    bar.setPosition(25);
    EXPECT_DOUBLE_EQ(bar.filledFraction(), 0.25);
}

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithLaterLettersLowered)
{
    // The third case keeps the first capital and lowers the rest, the first shows that a small
    // first letter is not raised, and the last that lowering reaches letters outside ASCII.
    const std::pair<const char*, const char*> cases[] = {
        {"quelvarn", "quelvarn"},  {"Quelvarn.exe", "Quelvarn"}, {"QUELVARN.EXE", "Quelvarn"},
        {"Quel.varn.exe", "Quel"}, {"ÁGUA.exe", "Água"},
    };
    for (const auto& [file, title] : cases)
        EXPECT_EQ(qv::app::applicationTitle(QString::fromUtf8(file)), QString::fromUtf8(title)) << file;
}

TEST(DialogText, ShowsEachCarriageReturnAsALineBreak)
{
    EXPECT_EQ(qv::app::dialogText("Erro ao atualizar Generator G\r\rfalhou"),
              QStringLiteral("Erro ao atualizar Generator G\n\nfalhou"));
    // A carriage return with its line feed is one break, while the two lone returns above stay
    // two.
    EXPECT_EQ(qv::app::dialogText("a\r\nb"), QStringLiteral("a\nb"));
    EXPECT_EQ(qv::app::dialogText("Atualiza\xC3\xA7\xC3\xA3o"), QStringLiteral("Atualização"));
}

TEST(TForm1Run, ClosingTheWindowDuringARunEndsTheProgramCleanly)
{
    QApplication& app = application();
    // Declared before the database, so it is destroyed after it: the database file lies inside
    // this folder.
    const qv::test::TempDir installation;
    qv::test::ScratchDatabase database(installation / "DATAGES.FDB");
    database.executeScript(qv::test::sampleSchema());
    qv::test::writeSettings(installation / "USUALG.ini", (installation.path().string() + "/").c_str(), "");

    TForm1 form;
    form.FormCreate({installation / "USUALG.ini", installation / "quelvarn.conf"});
    form.show();
    auto* button = form.findChild<QPushButton*>(QStringLiteral("btnAtualizar"));
    auto* counter = form.findChild<QLabel*>(QStringLiteral("lbParcial"));
    ASSERT_TRUE(button->isEnabled());
    // A zero timer queues the click, so the run starts inside exec() below, when the two timers
    // are already set.
    QTimer::singleShot(0, button, &QPushButton::click);
    // Closed while the run is under way: when the counter shows the third entry handled.
    QTimer watch;
    // With an interval of 0 this fires whenever events are handled, so it sees "2/73" only because
    // the run handles events between entries.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (counter->text() == QStringLiteral("2/73")) form.close();
    });
    watch.start(0);
    // A completion dialog would block here; the guard turns that into a failure.
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        // The other windows are closed first so that a modal dialog's own event loop can return;
        // quit() then ends exec().
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != &form) window->close();
        app.quit();
    });
    guard.start(20000);
    app.exec();

    EXPECT_FALSE(guardFired);
    EXPECT_TRUE(form.isHidden());
    EXPECT_TRUE(button->isEnabled()) << "the run must not have finished";
    // Closed during the fourth entry's pending events: that entry was the last.
    EXPECT_EQ(counter->text(), QStringLiteral("3/73"));
    // The counter starts from 0 and the bar from 1, so the fourth entry leaves 3/73 beside
    // position 4.
    EXPECT_EQ(form.findChild<FlatProgressBar*>(QStringLiteral("ProgressBar"))->position(), 4);
}

TEST(TForm1Process, WithoutADisplaySaysSoAndNamesTheCommandLine)
{
    for (const char* arguments : {"", " --version"}) {
        SCOPED_TRACE(arguments);
        // QT_QPA_PLATFORM is removed as well: an environment that sets it to offscreen would let
        // the window open without a display. The space before --version separates it from the
        // program's path.
        const qv::test::ProcessResult result =
            qv::test::runProcess("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                 qv::test::shellQuoted(QUELVARN_WINDOW_PROGRAM) + arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  "quelvarn: esta janela precisa de uma sessão gráfica (não há DISPLAY nem WAYLAND_DISPLAY). "
                  "Num servidor sem tela, use quelvarn-cli, que faz o mesmo trabalho no terminal.\n");
    }
}

TEST(TForm1Process, ADisplayThatCannotBeReachedEndsWithTheSameAdviceNotAnAbort)
{
    // A display number nothing serves: no socket, no server.
    const qv::test::ProcessResult result =
        qv::test::runProcess("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:7391 XAUTHORITY=/nonexistent " +
                             qv::test::shellQuoted(QUELVARN_WINDOW_PROGRAM));
    EXPECT_EQ(result.status, 2) << result.err;
    // Searched for rather than compared whole, because Qt may write lines of its own to the same
    // stream.
    EXPECT_NE(result.err.find("quelvarn: a janela não pôde ser aberta na tela indicada (DISPLAY=:7391). Confira se a "
                              "sessão gráfica ainda está aberta; num servidor sem tela, use quelvarn-cli, que faz o "
                              "mesmo trabalho no terminal.\n"),
              std::string::npos)
        << result.err;
}
