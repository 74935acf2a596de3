/*
 * Passes the file name to the window code's title rule as UTF-16, lending it QString's
 * lowercasing, and turns the result back into a QString.
 */
#include "app/AppTitle.h"

#include "window/ApplicationTitle.h"

namespace qv::app {

QString applicationTitle(const QString& executableFileName)
{
    const auto lowerCase = [](std::u16string_view text) {
        return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()))
            .toLower()
            .toStdU16String();
    };
    return QString::fromStdU16String(window::applicationTitle(executableFileName.toStdU16String(), lowerCase));
}

}  // namespace qv::app
