#include "app/DesktopSession.h"
#include "app/StopSignalNotifier.h"
#include "app/TForm1.h"
#include "db/ClientLibrary.h"
#include "resync/StopSignals.h"
#include "settings/InstallPaths.h"

#include <QApplication>

#include <exception>
#include <iostream>

int main(int argc, char* argv[])
{
    if (!qv::app::hasDesktopSession()) {
        std::cerr << qv::app::noDesktopMessage() << "\n";
        return 2;
    }
    const qv::db::ClientLibrary clientLibrary;
    try {
        QApplication application(argc, argv);
        qv::app::StopSignalNotifier stopSignals;  // before the first attachment
        qv::app::TForm1 Form1;
        QObject::connect(&stopSignals, &qv::app::StopSignalNotifier::stopRequested, &Form1,
                         &qv::app::TForm1::stopRequested);
        Form1.FormCreate(qv::settings::InstallFiles::besideExecutable());
        if (qv::resync::stopSignal() != 0) return 0;  // told to stop during the start: no window
        Form1.show();
        return application.exec();
    } catch (const std::exception& failure) {
        std::cerr << "quelvarn: falha inesperada: " << failure.what() << "\n";
        return 2;
    }
}
