#include "link/receive_path.h"

#include "link/engine.h"
#include "link/frames.h"
#include "link/link_view.h"
#include "link/live_data.h"
#include "model/app_log.h"
#include "model/linear_signal.h"
#include "model/parameter_model.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"

#include <QLocale>

namespace qv {

namespace {

// The length of a whole answer frame from our instrument at the start of
// `b`, or 0. Printed text never starts with one: its first byte would have
// to be the address and the frame's last two a valid CRC.
qsizetype leading_answer(const QByteArray& b, int address)
{
    if (b.size() < 4 || quint8(b[0]) != quint8(address))
        return 0;
    const quint8 fn = quint8(b[1]);
    if (fn == fc::kWriteFileRecord || fn == fc::kReadFileRecord) {
        // Their headers do not bind their length: the first whole frame counts.
        for (qsizetype n = 4; n <= std::min<qsizetype>(b.size(), 10 + kRecordBytes); ++n)
            if (crc_ok(b.left(n)))
                return n;
        return 0;
    }
    qsizetype n = 0;
    if (fn & 0x80)
        n = 5;
    else if (fn == 0x06 || fn == 0x10)
        n = 8;
    else
        n = qsizetype(quint8(b[2])) + 5; // reads and record reads carry their byte count
    return n <= b.size() && crc_ok(b.left(n)) ? n : 0;
}

// Where in `b`, after its first byte, a whole answer to `request` with a
// good CRC starts; -1 when none does. Only as far as the longest frame
// reaches: what lies beyond is no answer's start either.
qsizetype whole_frame_after(const QByteArray& request, const QByteArray& b)
{
    const qsizetype last = std::min<qsizetype>(b.size() - 4, 5 + 255);
    for (qsizetype at = 1; at <= last; ++at) {
        const QByteArray from = b.mid(at);
        const qsizetype n = answer_length(request, from);
        if (n >= 4 && n <= from.size() && crc_ok(from.left(n)))
            return at;
    }
    return -1;
}

QString last_two(const QString& s)
{
    return s.right(2);
}

} // namespace

Identity identify_model(Build build, quint8 program_byte, quint8 release_byte)
{
    Identity id;
    int p = program_byte;
    int r = release_byte;
    if (profile(build).identifies_model_family && (r & 0x80)) {
        if (p <= 128) {
            id.model_prefix = QStringLiteral("626");
            id.label = QStringLiteral("626.");
        } else {
            id.model_prefix = QStringLiteral("410");
            id.label = QStringLiteral("410.");
            p -= 128;
        }
        r -= 128;
    } else {
        id.model_prefix = QLatin1String(profile(build).default_prefix);
        id.label = QStringLiteral("Progr.");
    }
    id.program = p;
    id.release = r;
    return id;
}

ReceivePath::ReceivePath(ConfiguratorState& state, ParameterModel& model, SerialPort& port, LinkEngine& engine,
                         LinkView& view, QObject* parent)
    : QObject(parent), state_(state), model_(model), port_(port), engine_(engine), view_(view), plain_(state, view)
{
    trx_.setSingleShot(true);
    // The silence ends a frame and the next poll waits for it: a coarse
    // timer's slack above 20 ms (the slow rates) would come on top of each cycle.
    trx_.setTimerType(Qt::PreciseTimer);
    trx_.setInterval(30); // before the port is first configured
    connect(&trx_, &QTimer::timeout, this, &ReceivePath::TRxTimer);
    connect(&port_, &SerialPort::rxChar, this, &ReceivePath::VaComRxChar);
}

void ReceivePath::PlainEvents::instrument_identified()
{
    state.connected.store(true);
    state.offline_mode.store(false);
}

void ReceivePath::PlainEvents::poll_answered()
{
    state.connected.store(true);
}

void ReceivePath::PlainEvents::poll_before_configuration()
{
    state.connected.store(false);
    view.show_connection_state();
}

void ReceivePath::VaComRxChar()
{
    engine_.note_input();
    if (state_.logger_window_active) {
        trx_.start();
        TRxTimer();
        return;
    }
    if (port_.isNetwork()) {
        take_network_input(false);
        return;
    }
    // The bytes come onto the buffer as they arrive, and the silence counts
    // from the latest of them.
    take_fresh_input();
    if (buffer_.size() > kMaxHeld) {
        buffer_.clear(); // a line that never goes quiet: overrun, as in a driver
        last_seen_ = 0;
    }
    if (whole_poll_answer()) {
        trx_.stop();
        last_seen_ = 0;
        dispatch_answer();
        return;
    }
    trx_.start();
}

bool ReceivePath::whole_poll_answer() const
{
    return buffer_.size() >= 5 && poll_answer_ends_at_its_length(engine_.awaited(), buffer_generation_, buffer_);
}

bool poll_answer_ends_at_its_length(const LinkEngine::Awaited& awaited, quint64 generation, const QByteArray& bytes)
{
    if (!awaited.open || !awaited.alone || awaited.kind != kind::Poll || awaited.generation != generation ||
        awaited.request.size() < 2 || bytes.size() < 5 || bytes[1] != awaited.request[1])
        return false;
    return answer_fits(awaited.request, bytes, false) && answer_length(awaited.request, bytes) == bytes.size() &&
           crc_ok(bytes);
}

void ReceivePath::discard_input()
{
    trx_.stop();
    last_seen_ = 0;
    buffer_.clear();
    if (port_.isOpen())
        port_.discardInput();
}

void ReceivePath::TRxTimer()
{
    if (port_.isNetwork() && !state_.logger_window_active) {
        take_network_input(true);
        return;
    }
    trx_.stop();
    const int count = port_.bytesAvailable();
    if (count != last_seen_) {
        // More bytes may follow: wait one more silence interval.
        last_seen_ = count;
        trx_.start();
        return;
    }
    last_seen_ = 0;
    take_fresh_input();
    if (state_.logger_window_active) {
        // The answer to a request made just before the port was lent can
        // still arrive: it is no line of the instrument's memory.
        buffer_.remove(0, leading_answer(buffer_, state_.device_address.load()));
        view_.logger_batch(buffer_);
    } else
        dispatch_answer();
}

bool ReceivePath::take_fresh_input()
{
    quint64 generation = 0;
    const QByteArray fresh = engine_.read_input(&generation);
    // What was kept from before the request now on the line is no part of its answer.
    if (generation != buffer_generation_)
        buffer_.clear();
    if (buffer_.isEmpty())
        buffer_generation_ = generation;
    buffer_ += fresh;
    return !fresh.isEmpty();
}

void ReceivePath::take_network_input(bool silence_passed)
{
    trx_.stop();
    const bool fresh = take_fresh_input();
    // A TCP segment may end anywhere in a frame, or hold the end of one and
    // the next: a frame is judged once whole by its own length. Of two in
    // one segment the first is judged; the rest waits for the next hand-over
    // unless the first was no answer to the attempt on the line.
    while (!buffer_.isEmpty()) {
        const QByteArray request = engine_.awaited().request;
        const qsizetype n = answer_length(request, buffer_);
        if (n < 0) {
            // Bytes that start no answer (the tail of a late one, noise): an
            // answer behind them in the same segment starts where a whole
            // frame does. Until one is there, more bytes or the silence decide.
            const qsizetype at = whole_frame_after(request, buffer_);
            if (at < 0)
                break;
            buffer_.remove(0, at);
            continue;
        }
        if (n == 0 || n > buffer_.size())
            break;
        const QByteArray rest = buffer_.mid(n);
        buffer_.truncate(n);
        dispatch_answer();
        // A frame the dispatch keeps waits for more, whatever its length said.
        const bool kept = !buffer_.isEmpty();
        buffer_ += rest;
        if (kept || engine_.answer_flag())
            break;
    }
    if (buffer_.isEmpty())
        return;
    if (silence_passed && !fresh) {
        // No length ends what is there and the line stayed quiet: the silence decides, as on a serial line.
        dispatch_answer();
        return;
    }
    // The fallback silence, longer than the gaps a network puts between
    // the segments of one frame.
    if (trx_.interval() < kNetworkSilenceMs)
        trx_.setInterval(kNetworkSilenceMs);
    trx_.start();
}

bool ReceivePath::before_firmware_entry(int entry) const
{
    const auto fw = model_.voce_di_codice(state_.profile().firmware_code);
    return fw ? entry < *fw : entry < model_.fine_voci(SETUP);
}

void ReceivePath::dispatch_answer()
{
    const QByteArray b = buffer_;
    const qsizetype n = b.size();
    if (n == 0)
        return;
    // Only an attempt on the line, and only bytes read after it went out, can be answered.
    const LinkEngine::Awaited awaited = engine_.awaited();
    awaited_tag_ = awaited.tag;
    if (!awaited.open || awaited.generation != buffer_generation_) {
        buffer_.clear();
        return;
    }
    // Read as the kind of the attempt it answers: the engine's current kind
    // may be cleared (the end of the connection sequence) while a poll is
    // on the line, and its answer then went unread until the wait ran out.
    const char k = awaited.kind;
    const bool any_address = k == kind::Identify || k == kind::Search;
    if (quint8(b[0]) != quint8(state_.device_address.load()) && !any_address) {
        buffer_.clear();
        return;
    }
    if (n < 4)
        return;
    // An answer of another shape belongs to an earlier request: the one on the line is still awaited.
    if (!answer_fits(awaited.request, b, any_address)) {
        buffer_.clear();
        return;
    }
    const bool checked_at_once = k == kind::Write || k == kind::RecordWrite || k == kind::Get;
    const quint8 fn = quint8(b[1]);
    // Exception answers are five bytes whatever their third byte says.
    if (!checked_at_once && fn < 0x80 && n < qsizetype(quint8(b[2])) + 5)
        return; // wait for the rest

    const bool logs_exceptions = checked_at_once || (state_.profile().logs_read_exceptions && k == kind::Read);
    if (fn > 0x80 && logs_exceptions) {
        QString line = QStringLiteral("Errore: Rx CMD:") + QString::number(fn - 128) + '(' + QChar(k) + ')' +
                       QStringLiteral(" Errore:") + QString::number(quint8(b[2]));
        if (state_.profile().exception_log_with_frame)
            line += ' ' + ansitohex(b, n);
        scrivi_log(line);
        if (quint8(b[2]) != 0) {
            engine_.set_status_colour(StatusColour::Error);
            engine_.release_refused(buffer_generation_, quint8(b[2])); // not repeated
        }
        buffer_.clear();
        return;
    }
    if (fn == 0x83) {
        buffer_.clear(); // the request times out and is repeated
        return;
    }
    if (!crc_ok(b) && port_.isOpen()) {
        buffer_.clear();
        engine_.release_garbled(buffer_generation_); // released without a repeat
        return;
    }

    bool flag = false;
    switch (fn) {
    case fc::kReadHolding:
        if (k == kind::Get) {
            // An answer the value could not be taken from is no acknowledgement:
            // whoever waits for the value must not take the old one.
            if (!answer_read_single(b)) {
                buffer_.clear();
                engine_.release_garbled(buffer_generation_);
                return;
            }
            flag = true;
        } else if (k == kind::Poll) {
            answer_poll(b);
            flag = state_.read_complete.load() && state_.connected.load();
        } else if (k == kind::Read) {
            answer_configuration(b);
            flag = true;
        } else if (k == kind::Search) {
            engine_.note_answer_address(quint8(b[0]));
            if (state_.profile().identifies_model_family && quint8(b[2]) == 2) {
                const Identity id = identify_model(state_.build, quint8(b[3]), quint8(b[4]));
                state_.model_prefix = id.model_prefix;
            }
            flag = true;
        } else if (k == kind::Identify) {
            if (quint8(b[2]) != 2) {
                // Not an identification: the request times out. The bytes are
                // dropped so they cannot block the answer to its repeat.
                buffer_.clear();
                return;
            }
            answer_identification(b);
            flag = true;
        }
        break;
    case fc::kWriteMultiple:
        if (k == kind::Boot) {
            flag = true;
        } else if (k == kind::Write) {
            flag = true;
            const RequestContext context = engine_.current_context();
            if (context.ack_button != 0 && !state_.profile().ack_buttons.empty())
                view_.acknowledge_button(context.ack_button);
            // Unsaved data count as saved only once the instrument acknowledged the store.
            if (context.purpose == StoreSetup) {
                state_.setup_unstored = false;
                state_.setup_changed.store(false);
                emit stored();
            } else if (context.purpose == StoreConfig) {
                state_.config_changed.store(false);
                emit stored();
            }
            if (context.changed_entry >= 0) {
                if (before_firmware_entry(context.changed_entry))
                    state_.mark_setup_unstored();
                else
                    state_.config_changed.store(true);
            }
        }
        break;
    case fc::kReadFileRecord: {
        // Data from the sixth byte up to the CRC, into record `tag`.
        const int tag = awaited_tag_;
        const int from = tag * kRecordBytes;
        const qsizetype count = n - 7;
        // Fewer bytes than asked would leave the rest of the record stale.
        const qsizetype wanted = record_data_wanted(awaited.request);
        if (count < 0 || count > kRecordBytes || (wanted >= 0 && count != wanted) || from + count > model_.fine_byte(SETUP)) {
            scrivi_log(QStringLiteral("Errore: Record ") + QString::number(tag) + QStringLiteral(" (lunghezza errata)"));
            break;
        }
        for (qsizetype i = 0; i < count; ++i)
            if (!model_.scrivi_byte(int(from + i), quint8(b[5 + i])))
                break;
        flag = true;
        break;
    }
    case fc::kWriteFileRecord:
        state_.setup_unstored = true; // not yet setup_changed: the writer decides when it shows
        flag = true;
        break;
    default: break;
    }
    // The flag is written last, after everything of the answer is stored.
    if (flag)
        engine_.answer_attempt(buffer_generation_);
    buffer_.clear();
    if (flag || (fn == fc::kReadHolding && k == kind::Poll))
        emit answerStored();
}

bool ReceivePath::answer_read_single(const QByteArray& b)
{
    const int code = awaited_tag_;
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.entry(*e) : nullptr;
    if (!v)
        return false;
    // A build C type 7 entry answers in one register, which the model turns
    // into its whole double.
    const int bytes = 2 * ParameterModel::type_registers(v->def_tipo);
    if (b.size() < 3 + bytes + 2 || quint8(b[2]) != bytes) {
        scrivi_log(QStringLiteral("Errore: Lettura ") + v->def_nome + QStringLiteral(" (lunghezza errata)"));
        return false;
    }
    const QByteArrayView wire(b.constData() + 3, bytes);
    if (state_.profile().linear_points.contains(code)) {
        // Sent in 1/10000 mV/V; kept as the counts a block read would bring.
        const auto signal = codec::from_wire(v->def_tipo, wire);
        const auto counts = signal ? linear_signal_counts(model_, code, signal->as_integer()) : std::nullopt;
        if (counts) {
            if (model_.store_value(*e, codec::Value::integer(v->def_tipo, *counts)) != ParameterModel::StoreResult::Ok)
                return false;
        } else if (!model_.store_wire(*e, wire)) {
            return false;
        }
    } else if (!model_.store_wire(*e, wire)) {
        return false;
    }
    model_.converti_voce(*e);
    view_.applica_voce(*e);
    return true;
}

void ReceivePath::answer_poll(const QByteArray& b)
{
    const int from = model_.fine_byte(CONFIG);
    const int size = model_.fine_byte(DATA) - from;
    if (quint8(b[2]) != size) {
        scrivi_log(QStringLiteral("Errore: Risposta P (") + QString::number(quint8(b[2])) + QStringLiteral(" byte)"));
        return;
    }
    for (int i = 0; i < size; ++i)
        if (!model_.scrivi_byte(from + i, quint8(b[3 + i])))
            return;
    for (int e = model_.fine_voci(CONFIG); e < model_.fine_voci(DATA); ++e) {
        model_.converti_voce(e);
        view_.applica_voce(e);
    }
    if (!state_.connected.load()) {
        view_.enable_pages();
        events_->poll_answered();
    }
    if (state_.read_complete.load()) {
        engine_.note_poll_applied();
        view_.update_live_panel(decode_live(model_, state_.profile()));
    } else {
        // The instrument answered before its configuration was read.
        events_->poll_before_configuration();
    }
    view_.stop_recover_timer();
}

void ReceivePath::answer_configuration(const QByteArray& b)
{
    const int start = model_.fine_byte(SETUP);
    const int size = model_.fine_byte(CONFIG) - start;
    int from = start;
    int count = size;
    bool last_chunk = true;
    if (state_.profile().chunked_configuration) {
        const int k = awaited_tag_;
        from = start + 32 * k;
        count = std::min(32, size - 32 * k);
        last_chunk = 32 * k + 32 >= size;
    }
    if (count <= 0 || quint8(b[2]) != count) {
        scrivi_log(QStringLiteral("Errore: Risposta R (") + QString::number(quint8(b[2])) + QStringLiteral(" byte)"));
        return;
    }
    for (int i = 0; i < count; ++i)
        if (!model_.scrivi_byte(from + i, quint8(b[3 + i])))
            return;
    if (!last_chunk)
        return;
    for (int e = model_.fine_voci(SETUP); e < model_.fine_voci(CONFIG); ++e) {
        model_.converti_voce(e);
        view_.applica_voce(e);
    }
}

void ReceivePath::answer_identification(const QByteArray& b)
{
    if (state_.connected.load())
        return;
    view_.enable_pages();
    events_->instrument_identified();
    engine_.note_identified();
    const Identity id = identify_model(state_.build, quint8(b[3]), quint8(b[4]));
    load_definition(id);
    view_.show_connection_state();
    view_.stop_recover_timer();
}

void ReceivePath::load_definition(const Identity& id)
{
    if (state_.profile().identifies_model_family)
        state_.model_prefix = id.model_prefix;
    const QString p2 = last_two(QStringLiteral("0") + QString::number(id.program));
    const QString r2 = last_two(QStringLiteral("00") + QString::number(id.release));
    state_.model_label = id.label + p2 + QStringLiteral(" Rel.") + QLocale::c().toString(id.release / 10.0, 'f', 1);
    const int previous_program = state_.version.program_number;
    state_.version.firmware_code = p2 + r2;
    state_.version.program_number = p2.toInt();
    state_.version.firmware_minor = id.release;
    if (state_.profile().program_change_resets_layout && previous_program != state_.version.program_number)
        view_.program_changed();
    const QString prefix = state_.profile().identifies_model_family ? state_.model_prefix : id.model_prefix;
    state_.def_path = program_folder() + QStringLiteral("Config/") + prefix + p2 + '_' + r2 + QStringLiteral(".def");
    model_.carica_config(state_.def_path);
    engine_.update_layout();
}

} // namespace qv
