#pragma once

#include <QString>

namespace qv::app {

/// The application's title as Windows derives it from the executable's file
/// name: the name up to its first full stop, every letter after the first in
/// lower case.
QString applicationTitle(const QString& executableFileName);

}  // namespace qv::app
