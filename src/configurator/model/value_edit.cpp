#include "model/value_edit.h"

#include "model/numbers.h"
#include "model/parameter_model.h"

namespace qv {

namespace {

EditCheck refused(EditCheck result, const QString& error)
{
    result.verdict = EditCheck::Verdict::Invalid;
    result.error = error;
    return result;
}

QString not_an_integer(const QString& t)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(t);
}

} // namespace

EditCheck check_edit(ParameterModel& model, int code, const QString& t, bool send)
{
    EditCheck result;
    if (t.isEmpty())
        return result;
    const auto e = model.voce_di_codice(code);
    if (!e || !model.entry(*e))
        return result;
    // The only reading of the text: from here on the edit is a value.
    if (const auto value = model.parse_value(*e, t))
        return check_edit(model, code, *value, send);
    result.entry = *e;
    const auto held = model.held_value(*e);
    if (!held)
        return refused(result, not_an_integer(t));
    // Beside a value held, the same number in a form the type does not take
    // ("3.0" for a count of 3) changes nothing; any other is refused.
    const auto number = parse_real(t);
    if (!number)
        return refused(result, QStringLiteral("'%1' is not a valid floating point value").arg(t));
    if (*number != held->as_real())
        return refused(result, not_an_integer(t));
    result.verdict = EditCheck::Verdict::Kept;
    return result;
}

EditCheck check_edit(ParameterModel& model, int code, const codec::Value& value, bool send)
{
    EditCheck result;
    const auto e = model.voce_di_codice(code);
    if (!e || !model.entry(*e))
        return result;
    result.entry = *e;
    const auto held = model.held_value(*e);
    const bool differs = !held || *held != value;
    if (held && differs && send)
        result.marks_unsaved = true;
    // Beyond the image nothing is stored, yet the instrument still takes it.
    if (model.store_value(*e, value) == ParameterModel::StoreResult::InvalidNumber)
        return refused(result, QStringLiteral("a value of type %1 for an entry of type %2")
                                   .arg(value.type())
                                   .arg(model.entry(*e)->def_tipo));
    result.value = value;
    result.verdict = differs && send ? EditCheck::Verdict::Send : EditCheck::Verdict::Kept;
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
