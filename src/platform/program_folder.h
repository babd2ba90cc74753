#pragma once
// The programs keep their files beside their own executable. Tests and tools
// point this somewhere else before anything is read or written.
//
// An installed program's folder belongs to root: then what the program writes
// (settings, logs, calibration log, tool list, definition dump) goes to the
// user's own data folder instead, and what it reads that the user may have
// written there is looked for there first.

#include <QString>

namespace qv {

enum class FolderAccess {
    AsFound,  // writable when the user may write there
    ReadOnly, // taken as an installed folder whatever its permissions (tests run as root)
};

QString program_folder(); // with a trailing '/'
// Empty restores the default.
void set_program_folder(const QString& folder, FolderAccess access = FolderAccess::AsFound);

// The folder this program writes to, with a trailing '/': the program folder
// when writable, else the per-user data folder (QStandardPaths::AppDataLocation)
// with one subfolder per program, named after the program's folder (Krv, Rbq,
// Hzl). Created when missing.
QString data_folder();
bool writes_beside_program();

// A file under the program folder that the user may also have in the data
// folder (definition files): the user's copy when it exists, else the
// installed one. `relative` has no leading '/'.
QString own_or_installed(const QString& relative);

} // namespace qv
