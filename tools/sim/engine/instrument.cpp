/*
 * Plays a weighing instrument behind a register protocol: handle() checks a frame, classifies it,
 * dispatches it by function code and seals the answer. Registers, records and commands work on one
 * parameter image held by the model, so a written value influences the next weighing. tick() moves
 * the simulated load, and refresh_live() works out weights and status from it; commands then use
 * the filtered counts that the last refresh left. Setup and configuration also have stored copies,
 * which power_cycle() brings back. Instances come from create(), because definition, defaults and
 * first refresh have to run in that order.
 */
#include "instrument.h"

#include "link/boot_key.h"
#include "rtu.h"

#include <cmath>

namespace qv::sim {

namespace {

// Factory A/D counts at 0 and 2 mV/V of the simulated converter.
constexpr double kTrueZeroCounts = 8388608;
constexpr double kTrueCountsPer2mVV = 2146304;
constexpr double kAdcMax = 16777215;
constexpr int kStableAfterMs = 800;
constexpr int kFrameHistory = 50;
constexpr std::size_t kJournalLimit = 100000;

// The two-channel models receive translated command bytes; this is the
// instrument's side of that table (byte on the wire -> logical command).
constexpr int kTwoChannelBytes[] = {0, 1, 2, 7, 9, 10, 15, 16, 17, 18, -1, -1, -1, 11, 4, 5, 6, 8, 12, 13, 14};

// The position in the table is the logical command and the content is the byte sent: byte 9
// becomes command 4, byte 16 command 7. A byte not in the table, such as 3, gives -1. The -1 holes
// match nothing, as the caller passes a byte of 0 to 255.
int logical_from_byte(int byte, bool translated)
{
    if (!translated)
        return byte;
    for (int logical = 0; logical < int(std::size(kTwoChannelBytes)); ++logical)
        if (kTwoChannelBytes[logical] == byte)
            return logical;
    return -1;
}

struct Default {
    const char* name;
    const char* value;
};
// Factory defaults of the setup and configuration, by parameter name.
constexpr Default kDefaults[] = {
    {"CAL_CAPAC", "10000"}, {"CAL_CAPAC1", "10000"}, {"CAL_CAPAC2", "10000"},
    {"CAL_SENSIT", "20000"}, {"CAL_SENSIT1", "20000"}, {"CAL_SENSIT2", "20000"},
    {"CAL_SENSIT3", "20000"}, {"CAL_SENSIT4", "20000"}, {"CAL_SENSIT5", "20000"},
    {"CAL_SENSIT6", "20000"}, {"CAL_SENSIT7", "20000"}, {"CAL_SENSIT8", "20000"},
    {"CAL_VALDIV", "1"}, {"CAL_VALDIV1", "1"}, {"CAL_VALDIV2", "1"},
    {"PAR_FULLSCALE", "10000"}, {"PAR_FULLSCALE1", "10000"}, {"PAR_FULLSCALE2", "10000"},
    {"PAR_STABILITY", "2"}, {"PAR_STABILITY1", "2"}, {"PAR_STABILITY2", "2"},
    {"FLT_FACTOR", "3"}, {"FLT_OUTRATE", "2"}, {"FLT_NUMOLSDATA", "8"},
    {"COM_ADDRESS", "1"}, {"COM_SERVERPORT", "502"},
    {"COM_IPADDR1", "192"}, {"COM_IPADDR2", "168"}, {"COM_IPADDR3", "0"}, {"COM_IPADDR4", "200"},
    {"COM_SUBNET1", "255"}, {"COM_SUBNET2", "255"}, {"COM_SUBNET3", "255"}, {"COM_SUBNET4", "0"},
    {"COM_GATEWAY1", "192"}, {"COM_GATEWAY2", "168"}, {"COM_GATEWAY3", "0"}, {"COM_GATEWAY4", "1"},
    {"ANA_FULLSCALE", "10000"},
    {"G_CAL", "980665"}, {"G_USE", "980665"}, {"CAL_G_CAL", "980665"}, {"CAL_G_USE", "980665"},
    {"CAL_NCELLS", "4"}, {"CFG_NCELLS", "0"}, // cells sharing the load; the inputs fitted: 0 = four, 1 = eight
    {"CELL_FACTOR1", "1"}, {"CELL_FACTOR2", "1"}, {"CELL_FACTOR3", "1"}, {"CELL_FACTOR4", "1"},
    {"CELL_FACTOR5", "1"}, {"CELL_FACTOR6", "1"}, {"CELL_FACTOR7", "1"}, {"CELL_FACTOR8", "1"},
    {"CLOCK_ACTIVE", "1"},
};

QString prefix_of(const QString& family)
{
    return family == QLatin1String("RBQ") || family == QLatin1String("HZL") || family == QLatin1String("626") ||
                   family == QLatin1String("410")
               ? family
               : QStringLiteral("KRV");
}

// A copy that shares no data with the instrument's own strings, so the
// caller may keep it after the instrument's lock is released.
QString detached(const QString& s)
{
    return QString(s.constData(), s.size());
}

} // namespace

Build build_of_family(const QString& family)
{
    if (family == QLatin1String("RBQ"))
        return Build::B;
    if (family == QLatin1String("HZL"))
        return Build::C;
    return Build::A;
}

Instrument::Instrument(const InstrumentConfig& config, Build build)
    : config_(config), build_(build), profile_(profile(build)), rng_(config.noise_seed)
{
    model_ = std::make_unique<ParameterModel>(build_, &sink_);
}

// These limits matter later: a release up to 99 leaves bit 7 free in the identity word, and a
// program up to 99 still fits a byte after 128 is added to it.
std::unique_ptr<Instrument> Instrument::create(const InstrumentConfig& config, QString* error)
{
    static const QStringList families = {"KRV", "626", "410", "RBQ", "HZL"};
    if (!families.contains(config.family)) {
        if (error)
            *error = "unknown family " + config.family;
        return nullptr;
    }
    if (config.program < 1 || config.program > 99 || config.release < 0 || config.release > 99 ||
        config.address < 1 || config.address > 247) {
        if (error)
            *error = "program 1..99, release 0..99 and address 1..247";
        return nullptr;
    }
    std::unique_ptr<Instrument> inst(new Instrument(config, build_of_family(config.family)));
    // The order matters: the defaults are found by name in the loaded definition, and the first
    // refresh needs the spans and zeros that the defaults set.
    if (!inst->load_definition(error))
        return nullptr;
    inst->fill_defaults();
    inst->refresh_live();
    return inst;
}

// Builds two indexes over the definition: by_name_ for lookups by parameter and regs_ from
// register to entry and word. If a name or register occurs twice, the later entry wins.
bool Instrument::load_definition(QString* error)
{
    model_->version().program_number = config_.program;
    model_->version().firmware_minor = config_.release;
    const QString path = ParameterModel::definition_path(prefix_of(config_.family), config_.program, config_.release);
    if (!model_->carica_config(path) || model_->entry_count() == 0) {
        if (error)
            *error = "no definition file for " + path + " " + sink_.errors.join(' ');
        return false;
    }
    const int n = model_->entry_count();
    for (int e = 0; e < n; ++e) {
        const VoceDef* v = model_->entry(e);
        if (v->def_nome != QLatin1String("SPACE"))
            by_name_[v->def_nome] = e;
        // Registers outside the block reads: one per word of the entry.
        if (v->def_registro > 0 && model_->type_size(v->def_tipo) > 0) {
            // An entry of two registers at 100 is filed under 100 as word 0 and under 101 as word
            // 1. A read may start at either; a write has to start at word 0.
            const int words = codec::wire_registers(v->def_tipo);
            for (int w = 0; w < words; ++w)
                regs_[v->def_registro + w] = {e, w};
        }
    }
    two_channels_ = entry("WGT_NETTO2").has_value();
    return true;
}

// Fills the image in dependent steps: parameters first, then the ideal converter points, then the
// spans worked out from capacity and sensitivity, and the snapshots last. The snapshots are what a
// factory reset and power_cycle() put back, so setup values changed after them are lost there
// unless stored.
void Instrument::fill_defaults()
{
    for (const Default& d : kDefaults)
        if (auto e = entry(d.name))
            model_->encode_value(*e, d.value);
    for (int c = 0; c < channels(); ++c) {
        put(channel_entry("CFG_PUNTIZERO", c), kTrueZeroCounts);
        put(channel_entry("CFG_PUNTIFS", c), kTrueZeroCounts + kTrueCountsPer2mVV);
        put(channel_entry("CAL_ZERO", c), kTrueZeroCounts);
        put(channel_entry("CAL_ZERO_LINEAR", c), kTrueZeroCounts);
    }
    for (int cell = 1; cell <= 8 && multi_cell(); ++cell) {
        put(entry(QString("CFG_PUNTIZERO%1").arg(cell)), kTrueZeroCounts);
        put(entry(QString("CFG_PUNTIFS%1").arg(cell)), kTrueZeroCounts + kTrueCountsPer2mVV);
        put(entry(QString("CELL_ZERO%1").arg(cell)), kTrueZeroCounts);
        put(entry(QString("CELL_FACTOR%1").arg(cell)), 1.0);
    }
    for (int c = 0; c < channels(); ++c) {
        // The physical cell is kept apart from its parameters. A register write to CAL_CAPAC
        // changes the span but not the cell, so the indicated weight shifts while the load stays
        // the same.
        cell_capacity_[c] = number_or(channel_entry("CAL_CAPAC", c), 10000);
        cell_mvv_[c] = number_or(channel_entry("CAL_SENSIT", c), 20000) / 10000.0;
        theoretical_span(c);
    }
    write_firmware_identity();
    const int setup_bytes = model_->fine_byte(SETUP);
    factory_setup_ = model_->image().left(setup_bytes);
    stored_setup_ = factory_setup_;
    stored_config_ = model_->image().mid(setup_bytes, model_->fine_byte(CONFIG) - setup_bytes);
}

// The span of a perfect cell: with the defaults 20000 and 10000 it is 2.0 / 2 * 2146304 / 10000,
// about 214.63 counts per unit. Without a positive capacity it stores 0, which refresh_live()
// shows as not calibrated.
void Instrument::theoretical_span(int c)
{
    // Counts per weight unit from the capacity and sensitivity parameters.
    const double capac = number_or(channel_entry("CAL_CAPAC", c), 0);
    const double sens = number_or(channel_entry("CAL_SENSIT", c), 0);
    put(channel_entry("CAL_SPAN", c), capac > 0 ? sens / 10000.0 / 2.0 * kTrueCountsPer2mVV / capac : 0);
}

// Rewriting capacity or sensitivity replaces a span acquired with a sample weight. Record writes
// and set_block() do not come through here, so a span within their bytes stays as sent.
void Instrument::parameter_written(int e)
{
    for (int c = 0; c < channels(); ++c)
        if (channel_entry("CAL_CAPAC", c) == e || channel_entry("CAL_SENSIT", c) == e)
            theoretical_span(c);
}

// Leaves the parameters alone, so the indicated weight can differ from the load. Capacity must be
// positive because raw_points() divides by it.
void Instrument::set_cell(int channel, double capacity, double mvv)
{
    if (channel >= 0 && channel < 2 && capacity > 0 && mvv > 0) {
        cell_capacity_[channel] = capacity;
        cell_mvv_[channel] = mvv;
    }
}

// The word holds program and release, and bit 7 marks the family. Program 8 release 5 gives 2053
// on KRV, 2181 on 626 and 34949 on 410, where the program is raised by 128 too.
void Instrument::write_firmware_identity()
{
    int p = config_.program;
    int r = config_.release;
    if (config_.family == QLatin1String("626"))
        r |= 0x80;
    else if (config_.family == QLatin1String("410")) {
        p += 128;
        r |= 0x80;
    }
    put(entry("CFG_FIRMWARE"), p * 256 + r);
}

std::optional<int> Instrument::entry(const QString& name) const
{
    const auto it = by_name_.find(name);
    if (it == by_name_.end())
        return std::nullopt;
    return it->second;
}

// Channel 0 prefers the bare name and falls back to the one ending in 1, so its zero is found as
// CAL_ZERO or as CAL_ZERO1. Channel 1 accepts only the name ending in 2.
std::optional<int> Instrument::channel_entry(const QString& base, int channel) const
{
    if (channel == 1)
        return entry(base + '2');
    if (auto e = entry(base))
        return e;
    return entry(base + '1');
}

std::optional<int> Instrument::linear_signal_channel(int e) const
{
    // The multi-cell input keeps what was written.
    if (multi_cell())
        return std::nullopt;
    const QString& name = model_->entry(e)->def_nome;
    for (const QLatin1String head : {QLatin1String("CAL_X_LINEAR"), QLatin1String("CAL_ZERO_LINEAR")}) {
        if (!name.startsWith(head))
            continue;
        const QString tail = name.mid(head.size());
        // Points: "1".."5" or "11".."15" on channel 1, "21".."25" on channel 2;
        // the zero: "" or "1", and "2".
        const bool point = head == QLatin1String("CAL_X_LINEAR");
        // The length decides before the digit does: CAL_X_LINEAR2 is point 2 of channel 1, while
        // CAL_X_LINEAR21 is point 1 of channel 2. Looking at the first digit alone would mix them
        // up.
        if ((point && tail.size() == 2) || (!point && tail.size() == 1))
            return tail.at(0) == u'2' ? 1 : 0;
        return 0;
    }
    return std::nullopt;
}

// The factory points lie 2 mV/V, or 20000 steps, apart: with the ideal ones a step is 2146304 /
// 20000 = 107.3152 counts. Equal points give none, and the callers then refuse the read or write.
std::optional<double> Instrument::counts_per_10000_mvv(int channel)
{
    const double zero = number_or(channel_entry("CFG_PUNTIZERO", channel), kTrueZeroCounts);
    const double fs = number_or(channel_entry("CFG_PUNTIFS", channel), kTrueZeroCounts + kTrueCountsPer2mVV);
    if (fs == zero)
        return std::nullopt;
    return (fs - zero) / 20000.0;
}

std::optional<double> Instrument::number(std::optional<int> e)
{
    if (!e)
        return std::nullopt;
    const auto value = model_->value(*e);
    if (!value || !value->finite())
        return std::nullopt;
    return value->as_real();
}

double Instrument::number_or(std::optional<int> e, double fallback)
{
    return number(e).value_or(fallback);
}

void Instrument::put(std::optional<int> e, double v)
{
    if (!e)
        return;
    // Integer entries keep the nearest whole count; a float beyond its range
    // leaves the entry as it was.
    const codec::Value value = codec::Value::real(model_->entry(*e)->def_tipo, v);
    if (value.finite())
        model_->store_value(*e, value);
}

// ---- the load cell ---------------------------------------------------------

void Instrument::set_load(int channel, double load)
{
    if (channel < 0 || channel > 1)
        return;
    if (load != load_[channel])
        since_change_ms_[channel] = 0;
    load_[channel] = load;
}

void Instrument::set_signal(std::optional<double> mvv)
{
    signal_override_ = mvv;
    since_change_ms_ = {0, 0};
}

void Instrument::set_cell_imbalance(int cell, double fraction)
{
    if (cell >= 1 && cell <= 8)
        cells_.imbalance[std::size_t(cell - 1)] = fraction;
}

// A load of 5000 on a cell of 10000 and 2 mV/V gives 1 mV/V, thus 8388608 + 1073152 = 9461760
// counts. The clamp plays the converter's end stops.
double Instrument::raw_points(int c) const
{
    double mvv = 0;
    if (signal_override_) {
        mvv = *signal_override_;
    } else {
        mvv = shown_load_[c] / cell_capacity_[c] * cell_mvv_[c];
    }
    return std::clamp(kTrueZeroCounts + mvv / 2.0 * kTrueCountsPer2mVV, 0.0, kAdcMax);
}

double Instrument::span(int c)
{
    return number_or(channel_entry("CAL_SPAN", c), 0);
}

void Instrument::tick(int elapsed_ms)
{
    // A step of 10 ms covers a fifth of the remaining way and one of 50 ms or more all of it;
    // min() prevents overshoot.
    for (int c = 0; c < 2; ++c) {
        // The load settles towards its new value like a real platform does.
        shown_load_[c] += (load_[c] - shown_load_[c]) * std::min(1.0, elapsed_ms / 50.0);
        if (std::abs(load_[c] - shown_load_[c]) < 1e-6)
            shown_load_[c] = load_[c];
        // The cap keeps the counter from overflowing in a long run; it lies far above the 800 ms
        // that count as stable.
        since_change_ms_[c] = std::min(since_change_ms_[c] + elapsed_ms, 1000000);
    }
    refresh_live();
}

// Recomputes the published weights, counts and status from loads, calibration and tare. Commands
// and setters call it besides tick(), so their effect can be read at once; each call also advances
// the filter and draws new noise.
void Instrument::refresh_live()
{
    int word_io = 0;
    for (int c = 0; c < channels(); ++c) {
        const double points = raw_points(c) + noise_counts_ * gauss_(rng_);
        // Zero means no reading yet, so the first one is taken whole. After that each refresh
        // covers half the distance: from 8388608 towards 8390608 it goes to 8389608.
        filtered_[c] = filtered_[c] == 0 ? points : filtered_[c] + (points - filtered_[c]) * 0.5;
        const double zero = number_or(channel_entry("CAL_ZERO", c), kTrueZeroCounts);
        const double sp = span(c);
        const int div = std::max(1, int(number_or(channel_entry("CAL_VALDIV", c), 1)));
        int status = 0;
        double gross = 0;
        // Must come before cells_gross() below, which adds up cell_counts_. The platform share is
        // passed as counts above the true zero, and the last argument converts a load put on a
        // single cell at the same rate.
        if (multi_cell() && c == 0)
            cell_counts_ = cells_.counts(fitted_cells(), kTrueZeroCounts, filtered_[0] - kTrueZeroCounts,
                                         kTrueCountsPer2mVV * cell_mvv_[0] / 2.0 / cell_capacity_[0]);
        if (sp > 0) {
            // cells_gross() gives weight, so it is multiplied back into counts and both kinds of
            // instrument share the rounding: with a division of 5, a weight of 1003 becomes 201
            // divisions, thus 1005.
            const double counts = multi_cell() && c == 0 ? cells_gross(sp) * sp : filtered_[c] - zero;
            gross = std::round(counts / sp / div) * div;
        } else {
            status |= 0x80; // not calibrated
        }
        const double net = gross - tare_[c];
        const double capacity = number_or(channel_entry("PAR_FULLSCALE", c), number_or(channel_entry("CAL_CAPAC", c), 0));
        const bool stable = !forced_unstable_ && since_change_ms_[c] >= kStableAfterMs;
        // As gross is a multiple of div and the limit does not exceed div, this bit marks a gross
        // of exactly zero.
        if (std::abs(gross) < div / 2.0 + 0.5)
            status |= 0x01;
        if (stable)
            status |= 0x02;
        if (tare_[c] != 0)
            status |= 0x08;
        // Judged on the unfiltered counts, so a converter at its stop shows at once. The three
        // conditions are tried in order and set at most one bit; with capacity 10000 and division
        // 1 the overload bit comes above 10009.
        if (points <= 0)
            status |= 0x10;
        else if (points >= kAdcMax)
            status |= 0x20;
        else if (capacity > 0 && gross > capacity + 9 * div)
            status |= 0x40;

        if (c == 0) {
            // Without an in/out entry of their own the inputs and outputs
            // ride in the status word's high byte.
            const IoLeds& io = profile_.live.io;
            // The mask keeps the inputs that exist and the factor moves them to their first bit:
            // two inputs, both on, with a factor of 4 make 3 * 4 = 12, which becomes 0x0C00 after
            // the shift.
            if (profile_.live.codes.inout < 0)
                word_io = ((inputs_ & ((1 << io.inputs) - 1)) * io.first_input +
                           (outputs_ & ((1 << io.outputs) - 1)) * io.first_output)
                          << 8;
        }
        put(channel_entry("WGT_STATUS", c), status | (c == 0 ? word_io : 0));
        put(channel_entry("WGT_NETTO", c), net);
        put(channel_entry("WGT_PUNTI", c), points);
        put(channel_entry("WGT_PUNTICONV", c), filtered_[c]);
    }
    // A calibration signal reaches every cell's converter whole.
    if (multi_cell())
        for (int i = 0; i < 8; ++i)
            put(entry(QString("WGT_PUNTI%1").arg(i + 1)), signal_override_ ? filtered_[0] : cell_counts_[std::size_t(i)]);
    if (auto e = entry("WGT_ANALOG")) {
        // A value set by command 6 takes the place of the weight until command 0 or a power cycle
        // ends it. Otherwise the output follows the net weight of the first channel plus the zero
        // offset.
        const double ana = analog_test_ ? *analog_test_ : number_or(entry("ANA_ZERO"), 0) + number_or(channel_entry("WGT_NETTO", 0), 0);
        put(e, std::clamp(ana, -32768.0, 32767.0));
    }
    put(entry("POWER_VOLT"), config_.family == QLatin1String("KRV") ? 240 : 24);
    for (int k = 0; k < 4; ++k)
        put(entry(QString("VAL_KEY%1").arg(k + 1)), keys_[k]);
    put(entry("VAL_INOUT"), (inputs_ & 0xFF) | ((outputs_ & 0xFF) << 8));
}

// ---- requests ----------------------------------------------------------------

RequestKind Instrument::classify(const QByteArray& f) const
{
    if (f.size() < 4)
        return RequestKind::Other;
    const auto fn = quint8(f[1]);
    const int start = f.size() >= 6 ? quint8(f[2]) * 256 + quint8(f[3]) : -1;
    const int count = f.size() >= 6 ? quint8(f[4]) * 256 + quint8(f[5]) : -1;
    switch (fn) {
    case rtu::kRead:
        // Tested first, as this register also opens the configuration block: a single register
        // read there is an ident, two or more a configuration read.
        if (start == model_->reg_config() && count == 1)
            return RequestKind::Ident;
        if (start >= model_->reg_config() && start < model_->reg_config() + 100 && count > 1)
            return RequestKind::Config;
        if (start == model_->reg_data())
            return RequestKind::Poll;
        return RequestKind::Read;
    case rtu::kWrite:
        if (start == rtu::kCommandRegister)
            return RequestKind::Command;
        if (start == rtu::kBootRegister)
            return RequestKind::Boot;
        if (auto e = entry("CFG_COMMAND"); e && model_->entry(*e)->def_registro == start)
            return RequestKind::ConfigCommand;
        return RequestKind::Write;
    case rtu::kReadRecord: return RequestKind::RecordRead;
    case rtu::kWriteRecord: return RequestKind::RecordWrite;
    default: return RequestKind::Other;
    }
}

// Tells which request a frame holds without counting, logging or acting on it. Its checks on
// length, check bytes and address must stay the same as those in handle(), or the two would
// disagree about what was received.
std::optional<RequestKind> Instrument::heard(const QByteArray& frame) const
{
    if (frame.size() < 4 || !rtu::intact(frame))
        return std::nullopt;
    const QByteArray f = frame.left(frame.size() - 2);
    const RequestKind kind = classify(f);
    const int addr = quint8(f[0]);
    if (addr != config_.address && !(kind == RequestKind::Ident && config_.ident_any_address) && addr != 0)
        return std::nullopt;
    return kind;
}

// Takes one whole frame from check bytes to sealed answer. A frame for another address yields a
// reply with its kind but no bytes. A refused request still counts as seen, because counting comes
// before the answer is formed.
Instrument::Reply Instrument::handle(const QByteArray& frame)
{
    Reply reply;
    if (frame.size() < 4 || !rtu::intact(frame)) {
        discarded_bytes_ += int(frame.size());
        return reply; // a slave stays silent on a damaged frame
    }
    const QByteArray f = frame.left(frame.size() - 2);
    reply.kind = classify(f);
    const int addr = quint8(f[0]);
    const bool mine = addr == config_.address;
    const bool ident = reply.kind == RequestKind::Ident;
    if (!mine && !(ident && config_.ident_any_address) && addr != 0)
        return reply;

    ++seen_[reply.kind];
    frames_.push_back(QString::fromLatin1(frame.toHex(' ').toUpper()));
    while (int(frames_.size()) > kFrameHistory)
        frames_.pop_front();

    QByteArray body;
    RequestKind kind = reply.kind;
    request_code_ = -1;
    switch (quint8(f[1])) {
    case rtu::kRead: body = answer_read(f, kind); break;
    case rtu::kWrite: body = answer_write(f, kind); break;
    case rtu::kReadRecord: body = answer_record_read(f); break;
    case rtu::kWriteRecord: body = answer_record_write(f); break;
    default: body = exception(quint8(f[1]), 0x01); break;
    }
    if (kind != RequestKind::Poll) {
        QString line = QString::fromLatin1(kind_name(kind));
        if (kind == RequestKind::Command || kind == RequestKind::ConfigCommand)
            line += ' ' + QString::number(request_code_);
        if (!request_note_.isEmpty())
            line += ' ' + request_note_;
        // Bounded for an instance left serving for days.
        if (journal_.size() >= kJournalLimit)
            journal_.erase(journal_.begin(), journal_.begin() + kJournalLimit / 2);
        journal_.push_back(line);
        request_note_.clear();
    }
    if (addr == 0)
        return reply; // broadcast: acted on, never answered
    body[0] = char(config_.address);
    reply.bytes = rtu::sealed(body);
    reply.code = request_code_;
    return reply;
}

// Address, marked function code and reason, without check bytes: handle() adds those when it seals
// the body. Here 0x01 stands for an unknown function, 0x02 for registers or records out of reach
// and 0x03 for a malformed request.
QByteArray Instrument::exception(quint8 function, quint8 code) const
{
    QByteArray b;
    b.append(char(config_.address));
    b.append(char(function | rtu::kException));
    b.append(char(code));
    return b;
}

std::optional<QByteArray> Instrument::register_bytes(int reg) const
{
    // Inside the configuration or data block: the image bytes as they lie.
    const int blocks[2][3] = {{model_->reg_config(), model_->fine_byte(SETUP), model_->fine_byte(CONFIG)},
                              {model_->reg_data(), model_->fine_byte(CONFIG), model_->fine_byte(DATA)}};
    for (const auto& b : blocks) {
        // Each row holds first register, first byte and end byte. If the configuration began at
        // byte 400, its fourth register would lie at byte 406; the end test keeps both bytes
        // within the block.
        const int offset = b[1] + 2 * (reg - b[0]);
        if (reg >= b[0] && offset + 2 <= b[2])
            return model_->image().mid(offset, 2);
    }
    const auto it = regs_.find(reg);
    if (it == regs_.end())
        return std::nullopt;
    const auto [e, word] = it->second;
    if (const auto c = linear_signal_channel(e)) {
        // Held as counts; a single read carries the signal in 1/10000 mV/V.
        auto* self = const_cast<Instrument*>(this);
        const auto per = self->counts_per_10000_mvv(*c);
        const auto counts = self->number(e);
        if (!per || !counts)
            return std::nullopt;
        const double zero = self->number_or(channel_entry("CFG_PUNTIZERO", *c), kTrueZeroCounts);
        // Count 0 marks a point not in use and reads as 0 instead of a large negative signal.
        // Otherwise, with ideal factory points, 9461760 counts read as 1073152 / 107.3152 = 10000,
        // thus 1 mV/V.
        const double mvv = *counts == 0 ? 0 : std::round((*counts - zero) / *per);
        return codec::to_wire(codec::Value::integer(model_->entry(e)->def_tipo, qint64(mvv))).mid(2 * word, 2);
    }
    const auto wire = model_->wire_value(e);
    if (!wire)
        return std::nullopt;
    return wire->mid(2 * word, 2);
}

QByteArray Instrument::answer_read(const QByteArray& f, RequestKind& kind)
{
    if (f.size() != 6)
        return exception(rtu::kRead, 0x03);
    const int start = quint8(f[2]) * 256 + quint8(f[3]);
    const int count = quint8(f[4]) * 256 + quint8(f[5]);
    if (count < 1 || count > 125)
        return exception(rtu::kRead, 0x03);
    QByteArray b;
    b.append(char(config_.address));
    b.append(char(rtu::kRead));
    b.append(char(2 * count));
    if (const auto it = regs_.find(start); it != regs_.end() && kind == RequestKind::Read)
        request_note_ = model_->entry(it->second.first)->def_nome;
    for (int r = start; r < start + count; ++r) {
        const auto bytes = register_bytes(r);
        if (!bytes)
            return exception(rtu::kRead, 0x02);
        b.append(*bytes);
    }
    return b;
}

bool Instrument::write_registers(int start, const QByteArray& data)
{
    const int count = int(data.size() / 2);
    const int blocks[2][3] = {{model_->reg_config(), model_->fine_byte(SETUP), model_->fine_byte(CONFIG)},
                              {model_->reg_data(), model_->fine_byte(CONFIG), model_->fine_byte(DATA)}};
    for (const auto& b : blocks) {
        const int offset = b[1] + 2 * (start - b[0]);
        if (start >= b[0] && offset + data.size() <= b[2]) {
            QByteArray image = model_->image();
            image.replace(offset, data.size(), data);
            model_->set_image(image);
            // Looks for the entry that starts at the first written register, to refresh its text
            // and name it in the journal. Register and offset must both agree, since byte entries
            // can share a register.
            for (int e = 0; e < model_->entry_count(); ++e)
                if (model_->entry(e)->def_registro == start && model_->entry(e)->def_offset == offset) {
                    model_->converti_voce(e);
                    request_note_ = model_->entry(e)->def_nome + ' ' + model_->text(e);
                }
            return true;
        }
    }
    // Setup parameters: the write must cover one whole entry.
    const auto it = regs_.find(start);
    if (it == regs_.end() || it->second.second != 0)
        return false;
    const int e = it->second.first;
    const bool ok = write_entry(e, count, data);
    if (ok) {
        parameter_written(e);
        model_->converti_voce(e);
        request_note_ = model_->entry(e)->def_nome + ' ' + model_->text(e);
    }
    return ok;
}

bool Instrument::write_entry(int e, int count, const QByteArray& data)
{
    // A byte entry takes its register's low half and leaves its neighbour
    // alone; a type 7 register becomes the whole double.
    const VoceDef* v = model_->entry(e);
    if (codec::wire_registers(v->def_tipo) != count)
        return false;
    if (const auto c = linear_signal_channel(e)) {
        // Written in 1/10000 mV/V, kept as the converter counts it stands for.
        const auto value = codec::from_wire(v->def_tipo, QByteArrayView(data));
        const auto per = counts_per_10000_mvv(*c);
        if (!value || !per)
            return false;
        // The inverse of the reading in register_bytes(): 10000 written with ideal factory points
        // is kept as 8388608 + 1073152 = 9461760. A written 0 is kept as the zero count and reads
        // back as 0.
        const double zero = number_or(channel_entry("CFG_PUNTIZERO", *c), kTrueZeroCounts);
        put(e, zero + std::round(double(value->as_integer()) * *per));
        return true;
    }
    return model_->store_wire(e, QByteArrayView(data));
}

QByteArray Instrument::answer_write(const QByteArray& f, RequestKind& kind)
{
    if (f.size() < 9)
        return exception(rtu::kWrite, 0x03);
    const int start = quint8(f[2]) * 256 + quint8(f[3]);
    const int count = quint8(f[4]) * 256 + quint8(f[5]);
    const int bytes = quint8(f[6]);
    // Count, length byte and real length must agree: three registers need 6 in the length byte and
    // 13 bytes in all, check bytes not counted.
    if (count < 1 || count > 123 || bytes != 2 * count || f.size() != 7 + bytes)
        return exception(rtu::kWrite, 0x03);
    const QByteArray data = f.mid(7);

    if (kind == RequestKind::Command) {
        // Three registers: two for the argument, high word first, and one whose low byte is the
        // command. For argument 1000 and command 5 the data bytes are 0, 0, 3, 232, 0, 5.
        if (count != 3)
            return exception(rtu::kWrite, 0x03);
        const quint32 arg = (quint32(quint8(data[0])) << 24) | (quint32(quint8(data[1])) << 16) |
                            (quint32(quint8(data[2])) << 8) | quint8(data[3]);
        instrument_command(arg, quint8(data[5]));
        request_note_ = QString::number(arg);
    } else if (kind == RequestKind::Boot) {
        if (count != 2 || data != boot_key())
            return exception(rtu::kWrite, 0x03);
        ++boot_requests_;
    } else if (kind == RequestKind::ConfigCommand) {
        config_command(quint8(data[1]));
    } else if (!write_registers(start, data)) {
        return exception(rtu::kWrite, 0x02);
    }
    return f.left(6);
}

QByteArray Instrument::answer_record_read(const QByteArray& f)
{
    if (f.size() != 10)
        return exception(rtu::kReadRecord, 0x03);
    const int wanted = quint8(f[2]);
    const int file = quint8(f[4]) * 256 + quint8(f[5]);
    const int record = quint8(f[6]) * 256 + quint8(f[7]);
    const int words = quint8(f[8]) * 256 + quint8(f[9]);
    const int from = record * rtu::kRecordBytes;
    const int setup = model_->fine_byte(SETUP);
    // One group per request is accepted, with reference type 6 and file 1, and the word count must
    // be half the byte count. A wrong form gives 0x03, a range past the setup block 0x02.
    if (quint8(f[3]) != 6 || file != 1 || wanted == 0 || wanted > rtu::kRecordBytes || words * 2 != wanted)
        return exception(rtu::kReadRecord, 0x03);
    if (from + wanted > setup)
        return exception(rtu::kReadRecord, 0x02);
    return shaper_.record_read(quint8(config_.address), model_->image().mid(from, wanted));
}

QByteArray Instrument::answer_record_write(const QByteArray& f)
{
    if (f.size() < 11)
        return exception(rtu::kWriteRecord, 0x03);
    const int declared = quint8(f[2]);
    const int file = quint8(f[4]) * 256 + quint8(f[5]);
    const int record = quint8(f[6]) * 256 + quint8(f[7]);
    const QByteArray data = f.mid(10);
    // The declared length covers the 7 bytes of the group header and the data, so 20 data bytes
    // need 27.
    if (quint8(f[3]) != 6 || file != 1 || declared != 7 + data.size() || data.size() > rtu::kRecordBytes)
        return exception(rtu::kWriteRecord, 0x03);
    const int from = record * rtu::kRecordBytes;
    if (from + data.size() > model_->fine_byte(SETUP))
        return exception(rtu::kWriteRecord, 0x02);
    QByteArray image = model_->image();
    // Goes into the live image at once, but power_cycle() undoes it unless command 7 has stored
    // the setup.
    image.replace(from, data.size(), data);
    model_->set_image(image);
    return shaper_.record_write(quint8(config_.address), f);
}

// ---- commands ------------------------------------------------------------------

void Instrument::instrument_command(quint32 argument, int byte)
{
    const bool translated = (config_.family == QLatin1String("KRV") && config_.program == 8) ||
                            (config_.family == QLatin1String("RBQ") && config_.program == 6);
    const int cmd = logical_from_byte(byte, translated);
    last_command_ = cmd;
    request_code_ = cmd;
    commands_.emplace_back(cmd, argument);
    const auto signed_arg = qint32(argument);
    // The present filtered counts become the zero, and the tare is dropped because it was weighed
    // against the old one.
    auto zero_channel = [&](int c) {
        put(channel_entry("CAL_ZERO", c), filtered_[c]);
        tare_[c] = 0;
    };
    // Span by sample weight: 214630 counts above zero with an argument of 1000 store 214.63 counts
    // per unit. The zero has to be set before, and an argument of 0 changes nothing instead of
    // dividing.
    auto acquire = [&](int c) {
        const double zero = number_or(channel_entry("CAL_ZERO", c), kTrueZeroCounts);
        // The multi-cell instrument weighs what its cells add up.
        const double counts = multi_cell() && c == 0
                                  ? CellBank::net_counts(fitted_cells(), cell_counts_, cell_values("CELL_ZERO", kTrueZeroCounts),
                                                         cell_values("CELL_FACTOR", 1.0))
                                  : filtered_[c] - zero;
        if (signed_arg != 0)
            put(channel_entry("CAL_SPAN", c), counts / signed_arg);
    };
    // Moves the zero of the linearisation and shifts its points by the same counts, so their
    // distances from zero are kept: a zero going from 8388608 to 8389608 takes a point from
    // 9461760 to 9462760. Points at 0 are unused and stay so.
    auto zero_table = [&](int c) {
        const double old_zero = number_or(channel_entry("CAL_ZERO_LINEAR", c), kTrueZeroCounts);
        const double shift = filtered_[c] - old_zero;
        put(channel_entry("CAL_ZERO_LINEAR", c), filtered_[c]);
        put(channel_entry("CAL_ZERO", c), filtered_[c]);
        for (int n = 1; n <= 5; ++n) {
            // The first channel's points are named 1 to 5 or 11 to 15, depending on the
            // definition, so the name that exists is taken; the second channel has 21 to 25.
            const QString name = c == 0 ? (entry(QString("CAL_X_LINEAR%1").arg(n)) ? QString("CAL_X_LINEAR%1").arg(n)
                                                                                      : QString("CAL_X_LINEAR1%1").arg(n))
                                        : QString("CAL_X_LINEAR2%1").arg(n);
            if (auto e = entry(name); e && number_or(e, 0) != 0)
                put(e, number_or(e, 0) + shift);
        }
    };
    // An untranslatable byte (-1) is none of the multi-cell commands that others lack (-1 too).
    const BalancingCodes& balancing = profile_.balancing;
    if (cmd >= 0 && (cmd == balancing.start_command || cmd == balancing.cell_command)) {
        balancing_command(cmd, argument);
        refresh_live();
        return;
    }
    if (cmd >= 0 && cmd == balancing.zero_command)
        zero_cells();
    switch (cmd) {
    case 0: analog_test_.reset(); break;
    case 2:
        for (int c = 0; c < channels(); ++c) {
            const double zero = number_or(channel_entry("CAL_ZERO", c), kTrueZeroCounts);
            const double sp = span(c);
            tare_[c] = sp > 0 ? std::round((filtered_[c] - zero) / sp) : 0;
        }
        break;
    case 4: zero_channel(0); break;
    case 5: acquire(0); break;
    case 6: analog_test_ = signed_arg; break;
    case 7:
        stored_setup_ = model_->image().left(model_->fine_byte(SETUP));
        ++setup_stores_;
        break;
    case 8:
        output_test_ = true;
        outputs_ = int(argument & 0xFF);
        break;
    case 9:
        output_test_ = false;
        outputs_ = 0;
        break;
    case 13: zero_table(0); break;
    case 15: tare_[1] = span(1) > 0 ? std::round((filtered_[1] - number_or(channel_entry("CAL_ZERO", 1), 0)) / span(1)) : 0; break;
    case 18: zero_channel(1); break;
    case 19: acquire(1); break;
    case 20: zero_table(1); break;
    default: break; // accepted, no visible effect
    }
    refresh_live();
}

void Instrument::config_command(int code)
{
    last_config_command_ = code;
    request_code_ = code;
    const int setup = model_->fine_byte(SETUP);
    auto store_config = [&] {
        stored_config_ = model_->image().mid(setup, model_->fine_byte(CONFIG) - setup);
        ++config_stores_;
    };
    // Resets live and stored setup together, so the reset survives a power cycle without command
    // 7. The configuration block stays as it is.
    auto factory_reset = [&] {
        QByteArray image = model_->image();
        image.replace(0, factory_setup_.size(), factory_setup_);
        model_->set_image(image);
        stored_setup_ = factory_setup_;
        tare_ = {0, 0};
    };
    if (code == profile_.hardware.memory_erase_command) {
        memory_.clear();
        ++memory_erases_;
        return;
    }
    // The multi-cell instrument is dealt with completely here, so the switch below does not run
    // for it. Codes 145 and 146 take all eight cells, the two ranges one cell each: the third code
    // of a range means cell 3.
    if (multi_cell()) {
        const FactoryRules& f = profile_.factory;
        if (code == f.reset[0] || code == f.reset[1])
            factory_reset();
        else if (code == profile_.store_config_command)
            store_config();
        else if (code == 145 || code == 146)
            for (int cell = 1; cell <= 8; ++cell)
                cell_factory_point(cell, code == 146);
        else if (code >= f.cell_zero_first && code < f.cell_zero_first + kCells)
            cell_factory_point(code - f.cell_zero_first + 1, false);
        else if (code >= f.cell_fs_first && code < f.cell_fs_first + kCells)
            cell_factory_point(code - f.cell_fs_first + 1, true);
        return;
    }
    switch (code) {
    case 145:
        for (int c = 0; c < channels(); ++c)
            put(channel_entry("CFG_PUNTIZERO", c), filtered_[c]);
        break;
    case 146:
        for (int c = 0; c < channels(); ++c)
            put(channel_entry("CFG_PUNTIFS", c), filtered_[c]);
        break;
    case 151: case 152: case 153: case 154: {
        // The code's distance from the first of its group picks the step: 151 adds 1 and 154 takes
        // off 10.
        const int steps[] = {1, -1, 10, -10};
        put(entry("USR_OFFANA"), number_or(entry("USR_OFFANA"), 0) + steps[code - 151]);
        break;
    }
    case 155: case 156: case 157: case 158: {
        const int steps[] = {1, -1, 10, -10};
        put(entry("USR_FSANA"), number_or(entry("USR_FSANA"), 0) + steps[code - 155]);
        break;
    }
    case 160: factory_reset(); break;
    case 161:
        // A span of 0 leaves the channel uncalibrated, so its gross reads 0 with status bit 0x80
        // until a span is acquired or capacity or sensitivity is written again.
        for (int c = 0; c < channels(); ++c) {
            put(channel_entry("CAL_ZERO", c), kTrueZeroCounts);
            put(channel_entry("CAL_SPAN", c), 0);
        }
        break;
    case 162: store_config(); break;
    default: break; // accepted, no visible effect
    }
}

void Instrument::cell_factory_point(int cell, bool full_scale)
{
    // Uses the count last published, so under a calibration signal each cell takes the signal's
    // count. A missing entry leaves the factory point alone.
    const auto count = number(entry(QString("WGT_PUNTI%1").arg(cell)));
    if (count)
        put(entry(QString(full_scale ? "CFG_PUNTIFS%1" : "CFG_PUNTIZERO%1").arg(cell)), *count);
}

// ---- control ---------------------------------------------------------------------

std::optional<int> Instrument::entry_for_key(const QString& key) const
{
    // A key such as #12 is looked up by number; anything after # that is not a number finds
    // nothing.
    if (!key.startsWith('#'))
        return entry(key);
    bool ok = false;
    const int code = key.mid(1).toInt(&ok);
    return ok ? model_->voce_di_codice(code) : std::nullopt;
}

bool Instrument::set_value(const QString& key, const QString& value)
{
    const std::optional<int> e = entry_for_key(key);
    if (!e)
        return false;
    const bool ok = model_->encode_value(*e, value) == ParameterModel::StoreResult::Ok;
    if (ok) {
        // The trainer describes the instrument as fitted: the load cell follows
        // its rating parameters, and the theoretical span follows both.
        for (int c = 0; c < channels(); ++c) {
            if (channel_entry("CAL_CAPAC", c) == e)
                cell_capacity_[c] = std::max(1.0, number_or(e, 1));
            if (channel_entry("CAL_SENSIT", c) == e)
                cell_mvv_[c] = std::max(1.0, number_or(e, 1)) / 10000.0;
        }
        parameter_written(*e);
    }
    refresh_live();
    return ok;
}

std::optional<QString> Instrument::value(const QString& key)
{
    const std::optional<int> e = entry_for_key(key);
    if (!e)
        return std::nullopt;
    model_->converti_voce(*e);
    return detached(model_->text(*e));
}

// Falls back to the last stored setup and configuration, so writes not stored are lost, and drops
// what lives in working memory: tare, outputs and tests. Load and signal come from outside the
// instrument and carry on.
void Instrument::power_cycle()
{
    QByteArray image = model_->image();
    const int setup = model_->fine_byte(SETUP);
    image.replace(0, stored_setup_.size(), stored_setup_);
    image.replace(setup, stored_config_.size(), stored_config_);
    model_->set_image(image);
    tare_ = {0, 0};
    outputs_ = 0;
    output_test_ = false;
    analog_test_.reset();
    since_change_ms_ = {0, 0};
    refresh_live();
}

int Instrument::requests_seen(RequestKind k) const
{
    const auto it = seen_.find(k);
    return it == seen_.end() ? 0 : it->second;
}

QStringList Instrument::last_frames(int n) const
{
    QStringList out;
    const int from = std::max(0, int(frames_.size()) - n);
    for (int i = from; i < int(frames_.size()); ++i)
        out << detached(frames_[size_t(i)]);
    return out;
}

QString Instrument::status_text()
{
    QString s = QString("%1 program %2 release %3 address %4").arg(config_.family).arg(config_.program).arg(config_.release).arg(config_.address);
    for (int c = 0; c < channels(); ++c)
        s += QString(" | ch%1 load %2 net %3 status 0x%4")
                 .arg(c + 1)
                 .arg(load_[c])
                 .arg(value(channel_entry("WGT_NETTO", c) ? model_->entry(*channel_entry("WGT_NETTO", c))->def_nome : QString()).value_or("?"))
                 .arg(QString::number(number_or(channel_entry("WGT_STATUS", c), 0), 'f', 0).toInt(), 4, 16, QChar('0'));
    return s;
}

QByteArray Instrument::block(int group) const
{
    const int from = group == SETUP ? 0 : model_->fine_byte(SETUP);
    const int to = group == SETUP ? model_->fine_byte(SETUP) : model_->fine_byte(CONFIG);
    return model_->image().mid(from, to - from);
}

bool Instrument::set_block(int group, const QByteArray& bytes)
{
    const int from = group == SETUP ? 0 : model_->fine_byte(SETUP);
    const int to = group == SETUP ? model_->fine_byte(SETUP) : model_->fine_byte(CONFIG);
    // A block of another length would shift everything behind it in the image, so it is refused
    // whole.
    if (bytes.size() != to - from || to > model_->image().size())
        return false;
    QByteArray image = model_->image();
    image.replace(from, bytes.size(), bytes);
    model_->set_image(image);
    refresh_live();
    return true;
}

// ---- the multi-cell instrument's cells -------------------------------------------------

int Instrument::fitted_cells()
{
    return std::clamp(int(number_or(entry("CAL_NCELLS"), 4)), 1, kCells);
}

CellCounts Instrument::cell_values(const char* base, double fallback)
{
    CellCounts out;
    for (int i = 0; i < kCells; ++i)
        out[std::size_t(i)] = number_or(entry(QString("%1%2").arg(QLatin1String(base)).arg(i + 1)), fallback);
    return out;
}

double Instrument::cells_gross(double span)
{
    if (span == 0)
        return 0;
    return CellBank::net_counts(fitted_cells(), cell_counts_, cell_values("CELL_ZERO", kTrueZeroCounts),
                                cell_values("CELL_FACTOR", 1.0)) / span;
}

void Instrument::set_cell_load(int cell, double load)
{
    if (cell < 1 || cell > kCells)
        return;
    // Restarting the wait makes a balancing right after the change fail until the weight has been
    // stable for 800 ms.
    if (cells_.load[std::size_t(cell - 1)] != load)
        since_change_ms_[0] = 0;
    cells_.load[std::size_t(cell - 1)] = load;
    refresh_live();
}

// Takes all eight cells, fitted or not, from the last refresh. Later sums and balancing measure
// each cell from here.
void Instrument::zero_cells()
{
    for (int i = 0; i < kCells; ++i)
        put(entry(QString("CELL_ZERO%1").arg(i + 1)), cell_counts_[std::size_t(i)]);
}

// Balancing takes two commands: the first leaves the sample weight, the second finds the cell that
// carries it. The sample is kept afterwards, so it can be moved to the next cell and the second
// command repeated alone.
void Instrument::balancing_command(int cmd, quint32 argument)
{
    if (cmd == profile_.balancing.start_command) {
        cells_.sample = qint64(argument);
        return;
    }
    const bool stable = !forced_unstable_ && since_change_ms_[0] >= kStableAfterMs;
    const auto taken = stable ? cells_.balance(fitted_cells(), cell_counts_, cell_values("CELL_ZERO", kTrueZeroCounts), span(0))
                              : std::nullopt;
    if (taken)
        put(entry(QString("CELL_FACTOR%1").arg(taken->cell)), taken->factor);
    // The outcome is read here: the number of the balanced cell, or 65535 if the weight was not
    // stable or no factor could be found.
    put(entry("WGT_ALARM"), taken ? taken->cell : 65535);
}

} // namespace qv::sim
