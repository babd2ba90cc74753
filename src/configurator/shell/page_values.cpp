/*
 * Takes a parameter's text from a page into the model and, when asked, on to the instrument.
 * aggiorna_valore compares the new text with the entry's old one, stores it, encodes it into the
 * image and queues the write through the link. Text that is not a number is logged and reported to
 * the user by invalid_number. The small helpers parse, format and limit-check the text of numeric
 * fields.
 */
#include "shell/page_values.h"

#include "link/link.h"
#include "model/app_log.h"
#include "model/numbers.h"
#include "model/parameter_model.h"
#include "shell/page_host.h"
#include "shell/widget_registry.h"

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

// Only the digits after the pattern's point count: "0.00" gives 4 - 1 - 1 = 2 decimals, and "0"
// gives none.
QString format_float(const QString& pattern, double x)
{
    const qsizetype dot = pattern.indexOf(u'.');
    return QString::number(x, 'f', dot < 0 ? 0 : int(pattern.size() - dot - 1));
}

QString without_points(QString t)
{
    return t.remove(u'.');
}

void invalid_number(PageHost& host, const QString& error)
{
    scrivi_log(QStringLiteral("Errore: aggiorna_valore - numero non valido(") + error + u')');
    host.ask(qv_text("Invalid number!"), 1);
}

// Returns a request id only when a write is queued; empty text, an unknown code or a bad number
// gives nullopt.
std::optional<RequestId> aggiorna_valore(ParameterModel& model, Link& engine, PageHost& host, int code, const QString& t,
                                         int send)
{
    if (t.isEmpty())
        return std::nullopt;
    const auto e = model.voce_di_codice(code);
    VoceDef* v = e ? model.voce(*e) : nullptr;
    if (!v)
        return std::nullopt;
    RequestContext context;
    // An entry with no text yet has nothing to compare with, so changed_entry stays unset.
    if (!v->def_valore.isEmpty()) {
        const auto nuovo = as_number(t);
        const auto vecchio = as_number(v->def_valore);
        if (!nuovo || !vecchio) {
            invalid_number(host, QStringLiteral("'%1' is not a valid floating point value").arg(nuovo ? v->def_valore : t));
            return std::nullopt;
        }
        // The comparison is by number, not by text: going from 5 to 5.0 stores the new text but
        // sends nothing.
        if (*nuovo == *vecchio || send != 1) {
            v->def_valore = t;
            return std::nullopt;
        }
        context.changed_entry = *e;
    }
    v->def_valore = t;
    if (model.codifica_valore(*e, t) == ParameterModel::EsitoCodifica::NumeroNonValido) {
        invalid_number(host, QStringLiteral("'%1' is not a valid integer value").arg(t));
        return std::nullopt;
    }
    if (send != 1)
        return std::nullopt;
    // The text was parsed once into the image; the write sends what is there.
    const auto stored = model.valore(*e);
    return stored ? engine.write_value(*e, *stored, context) : engine.write_entry(*e, context);
}

// True means too large, false means within the limit, nullopt means not an integer and shows no
// message. Points are dropped first: "1.250" against a limit of 1000 is read as 1250 and gives
// true. A value equal to the limit passes.
std::optional<bool> controlla_valore(PageHost& host, const QString& text, int limit)
{
    const auto n = as_integer(without_points(text));
    if (!n)
        return std::nullopt;
    if (*n > limit) {
        host.ask(qv_text("Invalid number!") + QStringLiteral(" :") + text, 1);
        return true;
    }
    return false;
}

} // namespace qv
