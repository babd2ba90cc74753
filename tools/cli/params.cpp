/*
 * Turns a typed text into a value ready to be written, and turns lists of parameters or
 * differences into text, CSV or JSON. prepare_value() is a chain of gates: the entry must be
 * writable, a weight is rewritten in its channel's decimals, and the text is parsed, held against
 * its type's range and given to check_edit(). A gate that fails fills in the refusal and leaves
 * send false. The listing functions only build strings, and printing is left to the caller.
 */
#include "params.h"

#include "console.h"
#include "model/app_log.h"
#include "model/backup_file.h"
#include "model/numbers.h"
#include "model/value_codec.h"
#include "model/value_edit.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace qv::cli {

namespace {

using compare::weight_binding;

// The whole numbers each integer type holds: a value beyond them would be
// cut to fit on its way to the instrument.
std::pair<qint64, qint64> integer_range(int type)
{
    // A type not listed here gets the range 0 to 0, so only 0 would pass the check.
    switch (type) {
    case 1: return {0, 255};
    case 2: return {0, 65535};
    case 3: return {-32768, 32767};
    case 4: return {0, 4294967295LL};
    case 5: return {-2147483648LL, 2147483647LL};
    default: return {0, 0};
    }
}

QString invalid(const QString& typed)
{
    return tr("Invalid number!") + QStringLiteral(" :") + typed;
}

} // namespace

Prepared prepare_value(ParameterModel& model, const ConfiguratorState& state, int entry, const QString& typed)
{
    Prepared p;
    p.entry = entry;
    const VoceDef* v = model.entry(entry);
    // Later steps dereference def_codice and look up the type without asking again, so an entry
    // lacking a code, a register or a sized type has to stop here.
    if (!v || !v->def_codice || v->def_registro == 0 || model.type_size(v->def_tipo) == 0) {
        p.refusal = QStringLiteral("%1 cannot be written on its own").arg(v ? v->def_nome : QString::number(entry));
        return p;
    }
    const QString name = v->def_nome;
    const int type = v->def_tipo;
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        p.refusal = invalid(typed);
        return p;
    }
    // A weight is typed with its channel's decimals and written without the
    // point, within its control's limit, as the page's field does it.
    if (const auto w = weight_binding(model, state, entry)) {
        const auto x = parse_real(text);
        if (!x) {
            p.refusal = invalid(typed);
            return p;
        }
        // With two decimals, a typed 12.5 becomes 12.50 here and 1250 once the point is taken out
        // below. The limit is compared in between, while the text still has its point. A negative
        // limit means none is checked, and a comparison that gives no answer counts as a refusal.
        text = format_float(model.formato_peso(w->channel), *x);
        if (w->binding && w->binding->limit >= 0) {
            const auto over = above_limit(text, w->binding->limit);
            if (!over || *over) {
                p.refusal = invalid(text);
                return p;
            }
        }
        text = without_points(text);
    }
    // A value its type cannot hold is refused here rather than cut to fit.
    const auto parsed = model.parse_value(entry, text);
    if (!parsed) {
        p.refusal = invalid(typed);
        return p;
    }
    if (!parsed->is_real()) {
        // The range is tested on a 64-bit reading of the text, not on the parsed value, which may
        // already have been cut to its type. For type 1, 256 is read whole and refused as above
        // 255.
        const auto n = parse_integer(text);
        const auto [low, high] = integer_range(type);
        if (!n || *n < low || *n > high) {
            p.refusal = invalid(typed) + QStringLiteral(" (%1 takes %2 to %3)").arg(name).arg(low).arg(high);
            return p;
        }
    } else if (!codec::fits_wire(*parsed)) {
        p.refusal = invalid(typed) + QStringLiteral(" (%1 takes 0 to 6.5535)").arg(name);
        return p;
    }
    const EditCheck checked = check_edit(model, *v->def_codice, *parsed, true);
    switch (checked.verdict) {
    case EditCheck::Verdict::Invalid:
        // The page's own log line for a refused number.
        scrivi_log(QStringLiteral("Errore: aggiorna_valore - numero non valido(") + checked.error + u')');
        p.refusal = invalid(typed);
        break;
    case EditCheck::Verdict::Ignored: p.refusal = invalid(typed); break;
    // Kept leaves both send and refusal as they were: the value is good, but there is nothing to
    // write.
    case EditCheck::Verdict::Kept: break;
    case EditCheck::Verdict::Send:
        p.send = true;
        p.value = checked.value;
        p.marks_unsaved = checked.marks_unsaved;
        break;
    }
    return p;
}

QStringList difference_lines(const std::vector<Difference>& list)
{
    qsizetype name_width = 0, left_width = 0;
    for (const Difference& d : list) {
        name_width = std::max(name_width, d.name.size());
        // An empty left value is printed as "-", so the column is at least one character wide.
        left_width = std::max(left_width, std::max<qsizetype>(d.left.size(), 1));
    }
    QStringList lines;
    for (const Difference& d : list)
        lines << d.name.leftJustified(name_width) + QStringLiteral("  ") +
                     (d.left.isEmpty() ? QStringLiteral("-") : d.left).rightJustified(left_width) + QStringLiteral("  ") +
                     (d.right.isEmpty() ? QStringLiteral("-") : d.right);
    return lines;
}

QStringList as_text(const std::vector<Shown>& list)
{
    qsizetype name_width = 0, value_width = 0;
    for (const Shown& s : list) {
        name_width = std::max(name_width, s.name.size());
        value_width = std::max(value_width, s.value.size());
    }
    QStringList lines;
    for (const Shown& s : list)
        lines << s.name.leftJustified(name_width) + QStringLiteral("  ") + s.value.rightJustified(value_width) +
                     QStringLiteral("  ") + QLatin1String(section_name(s.section));
    return lines;
}

QString csv_field(const QString& s)
{
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    // Quotes inside a quoted field are doubled: a"b comes out as "a""b".
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QStringList as_csv(const std::vector<Shown>& list)
{
    QStringList lines {QStringLiteral("name,value,section")};
    for (const Shown& s : list)
        lines << csv_field(s.name) + u',' + csv_field(s.value) + u',' + QLatin1String(section_name(s.section));
    return lines;
}

QString json_string(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

namespace {
// A value text that is already a JSON number goes as one; anything else as text.
QString json_value(const QString& v)
{
    // The pattern follows JSON's own grammar: -0.50 passes and keeps its trailing zero, while 007,
    // +5 and .5 do not match and go out as strings.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (v.isEmpty())
        return QStringLiteral("null");
    return number.match(v).hasMatch() ? v : json_string(v);
}
} // namespace

QString as_json(const std::vector<Shown>& list, const QString& header_fields)
{
    QStringList items;
    // The three texts are given to one arg() call, which replaces them in a single pass. Chained
    // calls would take a %2 inside a parameter's name for a placeholder.
    for (const Shown& s : list)
        items << QStringLiteral("    {\"name\": %1, \"value\": %2, \"section\": \"%3\"}")
                     .arg(json_string(s.name), json_value(s.value), QLatin1String(section_name(s.section)));
    // header_fields goes in unescaped ahead of "parameters", so it must be empty or hold finished
    // JSON members ending in a comma.
    return QStringLiteral("{\n") + header_fields + QStringLiteral("  \"parameters\": [\n") + items.join(QStringLiteral(",\n")) +
        (items.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("  ]\n}");
}

} // namespace qv::cli
