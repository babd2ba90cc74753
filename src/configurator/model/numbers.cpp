/*
 * Parses trimmed text through one shared C-locale object and returns nothing where the whole text
 * is not a number.
 */
#include "model/numbers.h"

#include <QLocale>

#include <cmath>

namespace qv {

namespace {
const QLocale& plain()
{
    // Built once, on first use. The plain C locale would accept "1,500" as 1500, hence the reject
    // option.
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return c;
    }();
    return locale;
}
} // namespace

std::optional<double> parse_real(const QString& text)
{
    bool ok = false;
    const double x = plain().toDouble(text.trimmed(), &ok);
    // QLocale also converts "inf" and "nan", which are refused here.
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<qlonglong> parse_integer(const QString& text)
{
    bool ok = false;
    const qlonglong n = plain().toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

double real_or_zero(const QString& text)
{
    return parse_real(text).value_or(0.0);
}

} // namespace qv
