#pragma once
// Numbers as a technician types them and as the program writes them: "." is
// the decimal separator and nothing groups the digits, whatever the locale.
// A "," is never read as a thousands separator: "1,500" is no number here
// rather than a silent 1500.

#include <QString>

#include <optional>

namespace qv {

// A finite number, leading and trailing blanks ignored ("1e3" reads as 1000).
std::optional<double> parse_real(const QString& text);
// A whole number in decimal digits, with an optional sign.
std::optional<qlonglong> parse_integer(const QString& text);
// For texts the program showed itself: 0 where there is no number.
double real_or_zero(const QString& text);

} // namespace qv
