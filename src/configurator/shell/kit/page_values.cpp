/*
 * Takes the text of a page field to a checked value and queues it as a write. aggiorna_valore()
 * leaves the judgement to check_edit(), reports bad text through invalid_number() and passes the
 * rest to the link. controlla_valore() only compares a text with a limit and tells the user,
 * changing no parameter.
 */
#include "shell/kit/page_values.h"

#include "link/link.h"
#include "model/app_log.h"
#include "model/numbers.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

#include <QApplication>
#include <cmath>

namespace qv {

QString qv_text(const char* text)
{
    return QApplication::translate("qv", text);
}

std::optional<double> as_number(const QString& t)
{
    return parse_real(t);
}

std::optional<qlonglong> as_integer(const QString& t)
{
    return parse_integer(t);
}

void invalid_number(PageHost& host, const QString& error)
{
    scrivi_log(QStringLiteral("Errore: aggiorna_valore - numero non valido(") + error + u')');
    host.ask(qv_text("Invalid number!"), 1);
}

std::optional<RequestId> aggiorna_valore(ParameterModel& model, Link& engine, PageHost& host, int code, const QString& t,
                                         int send)
{
    const EditCheck checked = check_edit(model, code, t, send == 1);
    if (checked.verdict == EditCheck::Verdict::Invalid) {
        invalid_number(host, checked.error);
        return std::nullopt;
    }
    // No id comes back here either, so a caller cannot tell refused text from an edit that needed
    // no write.
    if (checked.verdict != EditCheck::Verdict::Send || !checked.value)
        return std::nullopt;
    RequestContext context;
    if (checked.marks_unsaved)
        context.changed_entry = checked.entry;
    // The value the text was read as once, not the text again.
    return engine.write_value(checked.entry, *checked.value, context);
}

std::optional<bool> controlla_valore(PageHost& host, const QString& text, int limit)
{
    // The result has three states: none, false and true. The message appears only for true, so a
    // caller must handle none itself.
    const auto over = above_limit(text, limit);
    if (over && *over)
        host.ask(qv_text("Invalid number!") + QStringLiteral(" :") + text, 1);
    return over;
}

} // namespace qv
