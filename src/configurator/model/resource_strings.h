#pragma once
// The English texts the program shows through
// QCoreApplication::translate("qv", ...): messages, box titles, status-line
// texts, composed captions and list items it fills itself. Each needs its
// line in the "[RESOURCESTRINGS]" of every language file; the completeness
// test holds the files to this table and the program to it.

#include <span>

namespace qv {

std::span<const char* const> resource_strings();

} // namespace qv
