#include "app/StopSignalNotifier.h"
#include "app/TForm1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    qv::app::StopSignalNotifier stopSignals;  // before the first attachment
    qv::app::TForm1 Form1;
    QObject::connect(&stopSignals, &qv::app::StopSignalNotifier::stopRequested, &Form1, &qv::app::TForm1::stopRequested);
    Form1.FormCreate(qv::resync::InstallFiles::besideExecutable());
    if (Form1.stopWasRequested()) return 0;
    Form1.show();
    return application.exec();
}
