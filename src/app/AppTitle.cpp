#include "app/AppTitle.h"

namespace qv::app {

QString applicationTitle(const QString& executableFileName)
{
    QString stem = executableFileName.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

}  // namespace qv::app
