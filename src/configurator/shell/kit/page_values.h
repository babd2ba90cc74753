#pragma once
// What every build's parameter pages share: reading numbers out of page
// texts and the one path by which a page changes a parameter.

#include "link/transaction.h"
#include "model/value_edit.h"

#include <QString>
#include <optional>

namespace qv {

class Link;
class ParameterModel;
class PageHost;

// A text of the system, translated with the language in force.
QString qv_text(const char* text);

std::optional<double> as_number(const QString& t);
std::optional<qlonglong> as_integer(const QString& t);

// The only way a page changes a parameter: the text is read once into a
// value, checked, stored, and that value queued as a write (send 1) only
// when it differs from the one held.
// A changed value's acknowledgement marks its group as not saved; the
// handler never waits for it.
// The id of the write when one was queued.
std::optional<RequestId> aggiorna_valore(ParameterModel& model, Link& engine, PageHost& host, int code, const QString& t,
                                         int send);
// "Invalid number!" and the log line.
void invalid_number(PageHost& host, const QString& error);
// True when `text` (points removed) exceeds `limit` (the user was told);
// none when it is no number.
std::optional<bool> controlla_valore(PageHost& host, const QString& text, int limit);

} // namespace qv
