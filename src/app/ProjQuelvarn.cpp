#include "app/DesktopSession.h"
#include "app/StopSignalNotifier.h"
#include "app/TForm1.h"
#include "db/ClientLibrary.h"
#include "resync/StopSignals.h"
#include "settings/InstallPaths.h"
#include "words/FailureWords.h"

#include <QApplication>

#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

QtMessageHandler qtsOwnHandler = nullptr;

// While the application starts, a fatal message from the window library is
// a display it cannot reach: said in the program's words, with the program's
// exit status, instead of the library's abort.
void displayFailureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (qtsOwnHandler) qtsOwnHandler(type, context, message);
        return;
    }
    std::cerr << qv::app::unreachableDisplayMessage() << std::endl;
    std::_Exit(2);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!qv::app::hasDesktopSession()) {
        std::cerr << qv::app::noDesktopMessage() << "\n";
        return 2;
    }
    const qv::db::ClientLibrary clientLibrary;
    try {
        qtsOwnHandler = qInstallMessageHandler(displayFailureHandler);
        QApplication application(argc, argv);
        qInstallMessageHandler(qtsOwnHandler);
        qv::app::StopSignalNotifier stopSignals;  // before the first attachment
        qv::app::TForm1 Form1;
        QObject::connect(&stopSignals, &qv::app::StopSignalNotifier::stopRequested, &Form1,
                         &qv::app::TForm1::stopRequested);
        Form1.FormCreate(qv::settings::InstallFiles::besideExecutable());
        if (qv::resync::stopSignal() != 0) return 0;  // told to stop during the start: no window
        Form1.show();
        return application.exec();
    } catch (const std::exception& failure) {
        std::cerr << "quelvarn: falha inesperada: " << qv::words::failureText(qv::resync::failureOf(failure)) << "\n";
        return 2;
    }
}
