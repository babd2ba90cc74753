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

const QString kFiller = QStringLiteral("SPACE");

// The binding that shows the entry as a weight, and the channel whose
// decimals it takes (channel 2's own only on a two-channel model, as the
// pages do; a capacity always its own channel's).
struct WeightBinding {
    const bind::Binding* binding = nullptr;
    int channel = 0;
};

std::optional<WeightBinding> weight_binding(const ParameterModel& model, const ConfiguratorState& state, int entry)
{
    const VoceDef* v = model.voce(entry);
    if (!v || !v->def_codice)
        return std::nullopt;
    const bool two = state.profile().two_channel(state.model_prefix, state.versione.program_number);
    // The live net weights, as the weight display shows them.
    const LiveCodes& live = state.profile().live.codes;
    for (int c = 0; c < 2; ++c)
        if (live.net[c] >= 0 && *v->def_codice == live.net[c])
            return WeightBinding {nullptr, c};
    for (const bind::Bound* b : bind::binding_table(state.build).showing(*v->def_codice)) {
        switch (b->binding->kind) {
        case bind::Kind::Capacity: return WeightBinding {b->binding, int(b->binding->channel)};
        case bind::Kind::Weight:
        case bind::Kind::PointWeight:
        case bind::Kind::FullScale:
            return WeightBinding {b->binding, (b->binding->channel == bind::C2 && two) ? 1 : 0};
        default: break;
        }
    }
    return std::nullopt;
}

// The whole numbers each integer type holds: a value beyond them would be
// cut to fit on its way to the instrument.
std::pair<qint64, qint64> integer_range(int type)
{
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

const char* section_name(Section s)
{
    switch (s) {
    case Section::Setup: return "setup";
    case Section::Configuration: return "configuration";
    case Section::Data: return "data";
    case Section::Other: return "other";
    }
    return "";
}

Section section_of(const ParameterModel& model, int entry)
{
    if (entry < model.fine_voci(SETUP))
        return Section::Setup;
    if (entry < model.fine_voci(CONFIG))
        return Section::Configuration;
    if (entry < model.fine_voci(DATA))
        return Section::Data;
    return Section::Other;
}

void apply_channel_decimals(ParameterModel& model, const ConfiguratorState& state)
{
    const bind::BindingTable& table = bind::binding_table(state.build);
    for (int c = 0; c < 2; ++c) {
        const bind::Bound* b = table.find(bind::Kind::Decimals, c == 0 ? bind::C1 : bind::C2);
        const auto e = b ? model.voce_di_codice(b->code) : std::nullopt;
        const VoceDef* v = e ? model.voce(*e) : nullptr;
        if (const auto d = v ? parse_integer(v->def_valore) : std::nullopt)
            model.set_decimali(c, int(*d));
    }
}

std::optional<int> entry_named(const ParameterModel& model, const QString& name)
{
    if (name.isEmpty() || name == kFiller)
        return std::nullopt;
    for (int e = 0; e < model.numero_voci(); ++e) {
        const VoceDef* v = model.voce(e);
        if (!v || v->def_nome != name)
            continue;
        // A repeated name: the entry its code is bound to is the one written.
        if (v->def_codice)
            if (const auto bound = model.voce_di_codice(*v->def_codice))
                return bound;
        return e;
    }
    return std::nullopt;
}

std::vector<int> listed_entries(const ParameterModel& model, Section last)
{
    std::vector<int> out;
    for (int e = 0; e < model.numero_voci(); ++e) {
        const VoceDef* v = model.voce(e);
        if (!v || v->def_nome == kFiller || v->def_nome.isEmpty() || model.dimensione_tipo(v->def_tipo) == 0)
            continue;
        if (int(section_of(model, e)) > int(last))
            break;
        out.push_back(e);
    }
    return out;
}

QString shown_value(const ParameterModel& model, const ConfiguratorState& state, int entry)
{
    const VoceDef* v = model.voce(entry);
    if (!v)
        return {};
    if (const auto w = weight_binding(model, state, entry); w && parse_integer(v->def_valore))
        return model.formatta_decimali(w->channel, v->def_valore);
    return v->def_valore;
}

std::vector<Shown> shown_parameters(const ParameterModel& model, const ConfiguratorState& state, Section last)
{
    std::vector<Shown> out;
    for (const int e : listed_entries(model, last))
        out.push_back({model.voce(e)->def_nome, shown_value(model, state, e), model.voce(e)->def_valore, section_of(model, e)});
    return out;
}

std::vector<Shown> without_unsaved(const ParameterModel& model, std::vector<Shown> list)
{
    const int first_saved = model.fine_byte(SETUP) + backup::kConfigSkipped;
    std::erase_if(list, [&](const Shown& s) {
        const auto e = entry_named(model, s.name);
        const VoceDef* v = e ? model.voce(*e) : nullptr;
        return s.section == Section::Configuration && v && v->def_offset < first_saved;
    });
    return list;
}

Prepared prepare_value(ParameterModel& model, const ConfiguratorState& state, int entry, const QString& typed)
{
    Prepared p;
    p.entry = entry;
    const VoceDef* v = model.voce(entry);
    if (!v || !v->def_codice || v->def_registro == 0 || model.dimensione_tipo(v->def_tipo) == 0) {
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
    const auto parsed = codec::parse_text(type, text);
    if (!parsed) {
        p.refusal = invalid(typed);
        return p;
    }
    if (!parsed->is_real()) {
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
    const EditCheck checked = check_edit(model, *v->def_codice, text, true);
    switch (checked.verdict) {
    case EditCheck::Verdict::Invalid:
        // The page's own log line for a refused number.
        scrivi_log(QStringLiteral("Errore: aggiorna_valore - numero non valido(") + checked.error + u')');
        p.refusal = invalid(typed);
        break;
    case EditCheck::Verdict::Ignored: p.refusal = invalid(typed); break;
    case EditCheck::Verdict::Kept: break;
    case EditCheck::Verdict::Send:
        p.send = true;
        p.marks_unsaved = checked.marks_unsaved;
        break;
    }
    return p;
}

std::vector<Difference> differences(const std::vector<Shown>& left, const std::vector<Shown>& right)
{
    QHash<QString, const Shown*> l, r;
    for (const Shown& s : left)
        if (!l.contains(s.name))
            l.insert(s.name, &s);
    for (const Shown& s : right)
        if (!r.contains(s.name))
            r.insert(s.name, &s);
    // The same number in another spelling is no difference.
    const auto same = [](const Shown& a, const Shown& b) {
        if (a.raw == b.raw)
            return true;
        const auto x = parse_real(a.raw);
        const auto y = parse_real(b.raw);
        return x && y && *x == *y;
    };
    std::vector<Difference> out;
    for (const Shown& s : left) {
        if (l.value(s.name) != &s)
            continue;
        const Shown* other = r.value(s.name);
        if (!other)
            out.push_back({s.name, s.value, {}});
        else if (!same(s, *other))
            out.push_back({s.name, s.value, other->value});
    }
    for (const Shown& s : right)
        if (r.value(s.name) == &s && !l.contains(s.name))
            out.push_back({s.name, {}, s.value});
    return out;
}

QStringList difference_lines(const std::vector<Difference>& list)
{
    qsizetype name_width = 0, left_width = 0;
    for (const Difference& d : list) {
        name_width = std::max(name_width, d.name.size());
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
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (v.isEmpty())
        return QStringLiteral("null");
    return number.match(v).hasMatch() ? v : json_string(v);
}
} // namespace

QString as_json(const std::vector<Shown>& list, const QString& header_fields)
{
    QStringList items;
    for (const Shown& s : list)
        items << QStringLiteral("    {\"name\": %1, \"value\": %2, \"section\": \"%3\"}")
                     .arg(json_string(s.name), json_value(s.value), QLatin1String(section_name(s.section)));
    return QStringLiteral("{\n") + header_fields + QStringLiteral("  \"parameters\": [\n") + items.join(QStringLiteral(",\n")) +
        (items.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("  ]\n}");
}

} // namespace qv::cli
