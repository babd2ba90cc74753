#pragma once
// The programs keep their files beside their own executable. Tests and tools
// point this somewhere else before anything is read or written.

#include <QString>

namespace qv {

QString program_folder();                     // with a trailing '/'
void set_program_folder(const QString& folder); // empty restores the default

} // namespace qv
