/*
 * Turns the parameter values held in the model into the text rows of a printed calibration record,
 * sending nothing to the instrument. build() fills the instrument data, then calls channel() for
 * each channel the model has and parameters() for the filter rows. channel() formats base settings
 * and linearisation points, going between converter counts and mV/V in whichever direction the
 * input type needs. Numbers are read through held(), so a missing value ends as a dash, an absent
 * field or a skipped row, not as a false zero.
 */
#include "weighing/calibration_report.h"

#include "builds/bindings.h"
#include "builds/c/codes_c.h"
#include "builds/profile.h"
#include "link/configurator_state.h"
#include "model/linear_signal.h"
#include "model/parameter_model.h"
#include "weighing/cell_means.h"
#include "weighing/held_value.h"

#include <cmath>

namespace qv {

namespace {

using Rows = std::vector<std::pair<const char*, const char*>>;

// The page's controls by the start of their names (a channel's suffix
// follows) and their captions, in the order the pages list them.
const Rows kFilterRows = {{"CbFilter", "Bandwidth:"},      {"CBRate", "Conversion Rate:"},
                          {"Eaverage", "Average:"},        {"EtMotion", "Time Monot:"},
                          {"EtOscill", "Time Oscillator:"}, {"ErOscill", "Range Oscill.:"}};
// Looked up once for each channel, while the filter rows are looked up for channel 0 only.
const Rows kWeightRows = {{"Ezband", "0 Band:"},
                          {"cb_track", "0 track:"},
                          {"EAutozero", "Automatic 0:"},
                          {"Estab", "Motion:"},
                          {"cb_zeroall", "0 All:"}};

// Matches the start of the name without regard to case, then accepts what is left only if it is
// empty or a known channel suffix. "EstabA" and "Estab_ch2" match "Estab", while "Estab2" does
// not.
bool names_control(const char* control, const char* base)
{
    if (!control)
        return false;
    const QString n = QLatin1String(control);
    const QString b = QLatin1String(base);
    if (!n.startsWith(b, Qt::CaseInsensitive))
        return false;
    // The exact comparison of the rest keeps a longer, unrelated control name from being taken for
    // this row. Unlike the start, the suffix is case-sensitive.
    const QString rest = n.mid(b.size());
    return rest.isEmpty() || rest == QLatin1String("A") || rest == QLatin1String("B") ||
           rest == QLatin1String("_ch2");
}

QString fixed(double x, int decimals)
{
    return QString::number(x, 'f', decimals);
}

} // namespace

CalibrationReportBuilder::CalibrationReportBuilder(const ParameterModel& model, const ConfiguratorState& state,
                                                   CalLog log, Clock clock)
    : model_(model), state_(state), log_(std::move(log)), clock_(std::move(clock))
{
}

// A negative code means the build has no such parameter. It gives none here, so callers can pass
// codes from the profile unchecked.
std::optional<double> CalibrationReportBuilder::held(int code) const
{
    return code < 0 ? std::nullopt : held_number(model_, code);
}

// Weights are held as integers without the decimal point, so the value is divided by ten to the
// channel's decimals. With 2 decimals a held 12345 becomes "123.45"; a value not held becomes "-".
QString CalibrationReportBuilder::weight_text(int code, int channel) const
{
    const auto x = held(code);
    if (!x)
        return QStringLiteral("-");
    const int d = model_.decimali(channel);
    return fixed(*x / std::pow(10.0, d), d);
}

CalibrationReport CalibrationReportBuilder::build() const
{
    const BuildProfile& p = state_.profile();
    CalibrationReport r;
    auto& in = r.instrument;
    // Builds that do not tell the model family by the release byte keep one prefix.
    in.family = p.identifies_model_family ? state_.model_prefix : QLatin1String(p.default_prefix);
    in.label = state_.model_label;
    in.program = state_.version.program_number;
    in.release = state_.version.firmware_minor;
    in.address = state_.device_address.load();
    // The firmware text stays empty unless the model both knows the entry and holds a value for
    // it.
    if (const auto e = model_.voce_di_codice(p.firmware_code); e && model_.held_value(*e))
        in.firmware = model_.text(*e);
    r.made = clock_();

    // Both the model prefix and the program number decide whether there is a second channel, so
    // one build can report one or two.
    const int channels = p.two_channel(state_.model_prefix, state_.version.program_number) ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        r.channels.push_back(channel(c));
    r.filter = parameters(kFilterRows, 0);

    // A log that cannot be loaded, or blank lines in it, adds nothing to the report.
    if (const auto lines = log_.load({QString(), QString()}))
        for (const QString& l : {lines->count, lines->date})
            if (!l.trimmed().isEmpty())
                r.log_lines << l;

    // Balancing factors exist only on a multi-cell input whose build can start a balancing.
    if (p.sensitivity_cells > 0 && p.balancing.start_command >= 0) {
        // An unknown cell count lists no factors. The limit of 8 in the loop keeps a wrong held
        // count from running into the codes after the last factor.
        const int cells = int(held(p.cell_count_code).value_or(0));
        for (int i = 0; i < cells && i < 8; ++i) {
            const auto f = held(codes_c::CELL_FACTOR1 + i);
            r.balancing_factors << (f ? fixed(*f, 4) : QStringLiteral("-"));
        }
    }
    return r;
}

// Builds one channel's section. The codes come from the profile by channel index, and the decimals
// belong to the channel too, so two channels may print weights with different precision.
CalibrationReport::Channel CalibrationReportBuilder::channel(int c) const
{
    const BuildProfile& p = state_.profile();
    const CalibrationCodes& codes = p.calibration.at(std::size_t(c));
    CalibrationReport::Channel ch;
    ch.number = c + 1;
    QString sensitivity;
    if (p.sensitivity_cells == 0) {
        // Sensitivity is held in 1/10000 mV/V: 20000 prints as "2.0000".
        const auto s = held(codes.sensitivity);
        sensitivity = s ? fixed(*s / 10000.0, 4) : QStringLiteral("-");
    } else {
        // One sensitivity a fitted cell.
        QStringList cells;
        // Without a held cell count all cells the build supports are listed, and a cell with no
        // value shows a dash.
        const int n = int(held(p.cell_count_code).value_or(p.sensitivity_cells));
        for (int i = 0; i < n && i < p.sensitivity_cells; ++i) {
            const auto s = held(codes.sensitivity + i);
            cells << (s ? fixed(*s / 10000.0, 4) : QStringLiteral("-"));
        }
        sensitivity = cells.join(QStringLiteral("  "));
    }
    ch.base = {{QStringLiteral("Maximum weight"), weight_text(codes.capacity, c)},
               {QStringLiteral("Scale division"), weight_text(codes.division, c)},
               {QStringLiteral("Sensitivity mV/V"), sensitivity},
               {QStringLiteral("Full Scale"), weight_text(codes.full_scale, c)},
               {QStringLiteral("Pre-Tare"), weight_text(codes.preload, c)}};
    if (const auto z = held(codes.zero))
        ch.zero_counts = QString::number(std::llround(*z));

    const int d = model_.decimali(c);
    // Makes one row from a signal code and a weight. The two are tested separately, so a row can
    // show a weight with a dash for its signal. The weight comes in as held and is scaled here.
    auto point = [&](int x_code, std::optional<double> weight) {
        CalibrationReport::Point pt;
        pt.weight = weight ? fixed(*weight / std::pow(10.0, d), d) : QStringLiteral("-");
        const auto x = held(x_code);
        if (!x) {
            pt.mvv = QStringLiteral("-");
            return pt;
        }
        const qint64 held_x = std::llround(*x);
        // The held signal means different things by input type: a multi-cell input holds mV/V and
        // the counts are derived, the other holds counts and the mV/V is derived.
        if (p.sensitivity_cells > 0) {
            // The multi-cell input keeps the signal as written, in 1/10000 mV/V.
            pt.mvv = fixed(double(held_x) / 10000.0, 4);
            pt.counts = counts_of_signal(x_code, held_x);
        } else {
            pt.counts = held_x;
            pt.mvv = mvv_of_counts(c, held_x);
        }
        return pt;
    };
    // The zero point has no weight code of its own, so its weight is given as 0 and it always
    // opens the list.
    ch.points.push_back(point(codes.zero_linear, 0.0));
    for (std::size_t i = 0; i < 5; ++i) {
        const auto w = held(codes.y_linear.at(i));
        const CalibrationReport::Point row = point(codes.x_linear.at(i), w);
        ch.table.push_back(row);
        // The table keeps all five rows, but a row with no weight or a weight of 0 is not a
        // calibration point and stays out of the points list.
        if (w && *w != 0)
            ch.points.push_back(row);
    }
    ch.weight_parameters = parameters(kWeightRows, c);
    return ch;
}

// The counts a multi-cell input's signal stands for, by the fitted cells' factory points.
std::optional<qint64> CalibrationReportBuilder::counts_of_signal(int, qint64 signal) const
{
    const BuildProfile& p = state_.profile();
    const int n = int(held(p.cell_count_code).value_or(0));
    // The cell codes are read as a run of consecutive codes, so a count outside 1 to 8 would read
    // unrelated parameters.
    if (n <= 0 || n > 8)
        return std::nullopt;
    std::vector<qint64> zero, fs;
    std::vector<double> sens;
    for (int i = 0; i < n; ++i) {
        const auto z = held(codes_c::CFG_PUNTIZERO1 + i);
        const auto f = held(codes_c::CFG_PUNTIFS1 + i);
        const auto s = held(p.calibration[0].sensitivity + i);
        // One missing cell value gives up the whole result, since a mean over fewer cells would
        // not stand for the input.
        if (!z || !f || !s)
            return std::nullopt;
        zero.push_back(std::llround(*z));
        fs.push_back(std::llround(*f));
        sens.push_back(*s / 10000.0);
    }
    // The factory full-scale values are passed as absolute counts; cell_means() subtracts the
    // zeros itself.
    const auto m = cell_means(n, zero, fs, sens);
    if (!m || m->sensitivity == 0)
        return std::nullopt;
    // The inverse of input_signal(). With a mean zero of 100000, a span of 800000 and 2.0 mV/V, a
    // signal of 10000 gives 100000 + 10000 * 800000 / 20000 = 500000 counts.
    const double counts = double(m->adc_zero) + double(signal) * double(m->adc_span) / (10000.0 * m->sensitivity);
    if (!std::isfinite(counts))
        return std::nullopt;
    return std::llround(counts);
}

// Places the counts on the line through the channel's two factory points, which lie 2 mV/V apart.
// With points at 100000 and 900000, a count of 500000 gives 400000 * 2 / 800000 = "1.0000".
QString CalibrationReportBuilder::mvv_of_counts(int c, qint64 counts) const
{
    // 0 is a point not set; the pages show it at 0 mV/V.
    if (counts == 0)
        return fixed(0, 4);
    const bind::BindingTable& table = bind::binding_table(model_.build());
    auto factory = [&](int part) -> std::optional<double> {
        const bind::Bound* b = table.find(bind::Kind::FactoryPoint, bind::Ch(c), part);
        return b ? held(b->code) : std::nullopt;
    };
    const auto z = factory(0), f = factory(1);
    // Both factory points must be held and differ. Otherwise both defaults are used together,
    // because mixing one held point with one default would give a wrong slope.
    const bool ok = z && f && *f != *z;
    const double zero = ok ? *z : double(kDefaultZeroCounts);
    const double span = ok ? *f - *z : double(kDefaultCountsPer2mVV);
    return fixed((double(counts) - zero) * 2.0 / span, 4);
}

// The text on the page wins, so the record agrees with what the operator sees. Without it the held
// value is used: a preset name for the filter, a scaled weight, or the model's own text.
QString CalibrationReportBuilder::shown_or_held(const char* control, int code, int channel, bool weight) const
{
    if (shown_)
        if (auto t = shown_(QLatin1String(control)))
            return *t;
    const BuildProfile& p = state_.profile();
    if (code == p.filter.factor) {
        // The bandwidth box lists the presets by their names.
        const auto table = p.filter_presets(state_.model_prefix, state_.version.program_number);
        const auto i = held(code);
        // An index outside the preset table falls through to the plain value instead of reading
        // past its end.
        if (i && *i >= 0 && *i < double(table.size()))
            return QLatin1String(table[std::size_t(*i)].name);
    }
    if (weight)
        return weight_text(code, channel);
    const auto e = model_.voce_di_codice(code);
    return e ? model_.text(*e) : QString();
}

// The outer loop runs over the captions, so the output keeps their order whatever the order of the
// binding table.
std::vector<CalibrationReport::Setting> CalibrationReportBuilder::parameters(const Rows& rows, int channel) const
{
    std::vector<CalibrationReport::Setting> out;
    const bind::BindingTable& table = bind::binding_table(model_.build());
    for (const auto& [base, caption] : rows)
        for (const bind::Bound& b : table.all()) {
            if (int(b.binding->channel) != channel || !names_control(b.binding->control, base))
                continue;
            // A parameter this instrument's definition lacks is not in force.
            const auto e = b.code >= 0 ? model_.voce_di_codice(b.code) : std::nullopt;
            if (!e || !model_.held_value(*e))
                continue;
            out.push_back({QLatin1String(caption),
                           shown_or_held(b.binding->control, b.code, channel, b.binding->kind == bind::Kind::Weight)});
            // The first binding that is in force supplies the row, so a caption appears at most
            // once. Bindings skipped above do not end the search, and a caption with none is left
            // out.
            break;
        }
    return out;
}

} // namespace qv
