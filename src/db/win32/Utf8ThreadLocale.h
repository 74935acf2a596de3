#pragma once

// Private to the data layer: the locale an attachment is made under.

namespace qv::db::fb {

// Windows takes the UTF-8 file name as it is.
struct Utf8ThreadLocale {
    Utf8ThreadLocale() {}
};

}  // namespace qv::db::fb
