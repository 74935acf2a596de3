#pragma once

#include <QString>

namespace qv::app {

/// The application's title from the executable's file name, with Qt's case
/// mapping.
QString applicationTitle(const QString& executableFileName);

}  // namespace qv::app
