#include "model/value_edit.h"

#include "model/numbers.h"
#include "model/parameter_model.h"

namespace qv {

EditCheck check_edit(ParameterModel& model, int code, const QString& t, bool send)
{
    EditCheck result;
    if (t.isEmpty())
        return result;
    const auto e = model.voce_di_codice(code);
    VoceDef* v = e ? model.voce(*e) : nullptr;
    if (!v)
        return result;
    result.entry = *e;
    if (!v->def_valore.isEmpty()) {
        const auto nuovo = parse_real(t);
        const auto vecchio = parse_real(v->def_valore);
        if (!nuovo || !vecchio) {
            result.verdict = EditCheck::Verdict::Invalid;
            result.error = QStringLiteral("'%1' is not a valid floating point value").arg(nuovo ? v->def_valore : t);
            return result;
        }
        if (*nuovo == *vecchio || !send) {
            v->def_valore = t;
            result.verdict = EditCheck::Verdict::Kept;
            return result;
        }
        result.marks_unsaved = true;
    }
    v->def_valore = t;
    if (model.codifica_valore(*e, t) == ParameterModel::EsitoCodifica::NumeroNonValido) {
        result.verdict = EditCheck::Verdict::Invalid;
        result.error = QStringLiteral("'%1' is not a valid integer value").arg(t);
        return result;
    }
    result.verdict = send ? EditCheck::Verdict::Send : EditCheck::Verdict::Kept;
    return result;
}

QString format_float(const QString& pattern, double x)
{
    const qsizetype dot = pattern.indexOf(u'.');
    return QString::number(x, 'f', dot < 0 ? 0 : int(pattern.size() - dot - 1));
}

QString without_points(QString t)
{
    return t.remove(u'.');
}

std::optional<bool> above_limit(const QString& text, int limit)
{
    const auto n = parse_integer(without_points(text));
    if (!n)
        return std::nullopt;
    return *n > limit;
}

} // namespace qv
