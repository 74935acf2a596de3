#pragma once

// Private to the data layer: the locale an attachment is made under.

#include <clocale>
#include <locale.h>

namespace qv::db::fb {

/// The client library turns a UTF-8 file name into the system's encoding by
/// the thread's locale, which is "C" unless the program chose another; a
/// folder "Gestão" would then fail to convert. Attachments are made under this.
class Utf8ThreadLocale {
public:
    Utf8ThreadLocale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0)))
    {
        if (utf8_) previous_ = uselocale(utf8_);
    }
    ~Utf8ThreadLocale()
    {
        if (!utf8_) return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace qv::db::fb
