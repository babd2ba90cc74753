#pragma once
// The application log "logfile.txt" beside the program. Callable from the
// main thread and the worker thread; never shows anything.

#include <QString>

namespace qv {

// Appends "<date> <time> - <message>" CR LF. "Applicazione: Avvio" first moves
// a log of more than 50000 bytes to "logfile.bak". Returns false when the file
// could not be written (the caller has nowhere better to report it).
bool scrivi_log(const QString& message);

inline constexpr qint64 kLogRotateBytes = 50000;

} // namespace qv
