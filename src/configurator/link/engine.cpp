/*
 * Takes requests from the main thread, queues them, and has one worker thread send them over the
 * serial port and wait for the answers. A builder makes a frame and submit() opens an id for it
 * and queues it; cycle() sends the front request, sleeps until the receive path sets the answer
 * flag or time runs out, then pops it and posts its outcome. Notices travel back through post()
 * and deliver_notices(), so signals and the set of open ids stay on the main thread. A generation
 * number, guarded by line_mutex_, ties received bytes to the attempt they may answer. Queued
 * requests go out once start_worker() has run.
 */
#include "link/engine.h"

#include <algorithm>

#include "link/boot_key.h"
#include "link/frames.h"
#include "link/pump.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "model/value_codec.h"
#include "platform/serial_port.h"
#include "platform/wake_up.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qv {

// The model is read here through update_layout(), so idle polls have their registers before a
// worker exists. The thread itself is started separately.
LinkEngine::LinkEngine(ConfiguratorState& state, ParameterModel& model, SerialPort& port, QObject* parent)
    : Link(parent), state_(state), model_(model), port_(port)
{
    update_layout();
    notice_bell_ = new WakeUp(this);
    connect(notice_bell_, &WakeUp::rung, this, &LinkEngine::deliver_notices);
}

LinkEngine::~LinkEngine()
{
    // The order matters: the flag and wake-up end the worker's current wait, so the join is short.
    // Destroying a std::thread that is still joinable would terminate the program.
    request_shutdown();
    if (worker_.joinable())
        worker_.join();
}

// Three notices posted before the main thread takes the batch cause one ring, made by the first.
// The bell is rung after the mutex is released, so the main thread does not wake just to wait for
// it.
void LinkEngine::post(Notice n, Answer a)
{
    bool first = false;
    {
        std::lock_guard lock(notices_mutex_);
        first = notices_.empty();
        notices_.push_back(Posted {n, a});
    }
    // A batch not yet taken has its ring on the way: the notice goes with it.
    if (first)
        notice_bell_->ring();
}

void LinkEngine::deliver_notices()
{
    // The swap keeps the lock short and lets the slots run without it. A notice posted while this
    // batch is being delivered finds notices_ empty again and rings for itself, and the order of
    // posting is kept.
    std::vector<Posted> batch;
    {
        std::lock_guard lock(notices_mutex_);
        batch.swap(notices_);
    }
    for (const Posted& p : batch) {
        switch (p.notice) {
        case Notice::Answered: report(p.answer); break;
        case Notice::Retry: emit retryStatus(); break;
        case Notice::Success:
            status_colour_.store(int(StatusColour::Success));
            emit statusSuccess();
            break;
        case Notice::StartRecover: emit startRecoverTimer(); break;
        case Notice::StopRecover: emit stopRecoverTimer(); break;
        case Notice::Lost: emit instrumentLost(); break;
        case Notice::IdentificationFailed: emit identificationFailed(); break;
        case Notice::BusyOn: emit busyCursorOn(); break;
        case Notice::BusyOff: emit busyCursorOff(); break;
        }
    }
}

void LinkEngine::update_layout()
{
    // Registers are two bytes wide, so the byte distance is halved: with CONFIG at byte 100 and
    // DATA at byte 140, a poll asks for 20 registers.
    poll_register_.store(model_.reg_data());
    poll_registers_.store((model_.fine_byte(DATA) - model_.fine_byte(CONFIG)) / 2);
}

void LinkEngine::set_status_colour(StatusColour c)
{
    status_colour_.store(int(c));
    emit statusColour(int(c));
}

void LinkEngine::report(const Answer& a)
{
    // Exactly once per transaction, whoever reports it.
    if (open_.erase(a.id) == 0)
        return;
    emit answered(a);
}

// Queued even though the caller is on the main thread: the builder returns its id first, and
// answered() for that id comes from the event loop afterwards.
void LinkEngine::report_later(Answer a)
{
    QMetaObject::invokeMethod(this, [this, a] { report(a); }, Qt::QueuedConnection);
}

// A closed attempt or another generation means the answer came too late, and it is dropped. The
// signal is emitted after the lock is released, because a slot that called awaited() would
// otherwise lock the same mutex twice. release_kind_ keeps the 0 that cycle() stored before
// sending.
void LinkEngine::answer_attempt(quint64 generation)
{
    bool poll = false;
    {
        std::lock_guard lock(line_mutex_);
        if (!awaited_.open || awaited_.generation != generation)
            return;
        poll = awaited_.kind == kind::Poll;
        set_answer_flag();
    }
    if (poll && state_.read_complete.load())
        emit stopRecoverTimer();
}

void LinkEngine::release_refused(quint64 generation, int exception)
{
    std::lock_guard lock(line_mutex_);
    if (!awaited_.open || awaited_.generation != generation)
        return;
    // Stored before the flag, since the worker reads it as soon as it wakes. Exception 2 makes
    // cycle() count the request as answered, so no repeat follows, and report Outcome::Exception
    // with code 2.
    release_kind_.store(exception);
    set_answer_flag();
}

void LinkEngine::release_garbled(quint64 generation)
{
    std::lock_guard lock(line_mutex_);
    if (!awaited_.open || awaited_.generation != generation)
        return;
    // The flag ends the wait and the repeats as an answer would, but the negative value makes
    // cycle() report NoAnswer and let the line settle before the next attempt.
    release_kind_.store(-1);
    set_answer_flag();
}

void LinkEngine::set_answer_flag()
{
    // The time goes in before the flag, so the woken worker finds it there.
    answered_at_ns_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        // Setting the flag under the mutex that wait_answer() sleeps with closes the gap between
        // its check and its sleep; otherwise the notification could fall in between and the worker
        // would sleep out its whole time.
        std::lock_guard lock(wake_mutex_);
        answer_flag_.store(true);
    }
    wake_.notify_all();
}

// ---- builders -------------------------------------------------------------------

LinkEngine::Submitted LinkEngine::submit(char k, const QByteArray& frame, int tag, bool secret, RequestContext context,
                                         TryPolicy tries)
{
    // The id is opened before anything can fail, so an ignored or rejected request also ends in
    // one answered(). next_id_ and open_ have no lock, which is why this must run on the main
    // thread.
    const RequestId id = ++next_id_;
    open_.insert(id);
    if (!state_.port_configured.load() || state_.offline_mode.load()) {
        report_later(Answer {id, Outcome::Offline});
        return {Queued::Ignored, id};
    }
    cursor_busy_.store(true);
    emit busyCursorOn();
    if (k == kind::Write) {
        set_status_colour(StatusColour::Normal);
        emit statusText(QCoreApplication::translate("qv", "Status: TX"));
    }
    // Cleared before the push, so that wait_link_quiet() does not take the link for quiet in the
    // moment after the worker pops the request but before it has finished with it.
    link_idle_.store(false);
    QByteArray bytes;
    bytes.reserve(frame.size() + 1);
    bytes.append(k);
    bytes.append(frame);
    if (!ring_.push(Request {bytes, tag, secret, context, id, tries})) {
        // Never overwrite a request that is still waiting.
        scrivi_log(QStringLiteral("Errore: Coda richieste piena (") + QChar(k) + ')');
        report_later(Answer {id, Outcome::QueueFull});
        return {Queued::Full, id};
    }
    return {Queued::Yes, id};
}

RequestId LinkEngine::refused(Outcome why)
{
    const RequestId id = ++next_id_;
    open_.insert(id);
    report_later(Answer {id, why});
    return id;
}

// The register follows from positions in the model, one register per entry counted from the
// firmware entry: with reg_config() at 1000, the firmware entry at 40 and the command entry at 45,
// the code goes to register 1005. A traffic hold is not checked here; the request then waits in
// the ring until the hold ends.
RequestId LinkEngine::config_command(int code, int answer_ms)
{
    const BuildProfile& p = state_.profile();
    const auto cmd = model_.voce_di_codice(p.command_code);
    const auto fw = model_.voce_di_codice(p.firmware_code);
    if (!cmd || !fw)
        return refused(Outcome::Invalid);
    const int reg = model_.reg_config() + (*cmd - *fw);
    RequestContext context;
    context.purpose = code == state_.profile().store_config_command ? StoreConfig : NoPurpose;
    context.answer_ms = answer_ms;
    return submit(kind::Write, frame_config_command(quint8(state_.device_address.load()), quint16(reg), quint8(code)), 0,
                  false, context)
        .id;
}

// The model takes the new value before anything is sent, so it holds that value even if
// write_value() then refuses or the instrument does not answer.
RequestId LinkEngine::write(int code, const QString& text, RequestContext context)
{
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.entry(*e) : nullptr;
    if (!v)
        return refused(Outcome::Invalid);
    // The model reads the text, once; the link sends the value it became.
    const auto value = model_.parse_value(*e, text);
    if (!value || model_.store_value(*e, *value) != ParameterModel::StoreResult::Ok) {
        scrivi_log(QStringLiteral("Errore: Scrittura ") + v->def_nome + QStringLiteral(" (valore non valido)"));
        return refused(Outcome::Invalid);
    }
    return write_value(*e, *value, context);
}

// Sends what the model already holds, without parsing or storing. A def_registro of 0 means the
// entry has no register to write, and it is refused as Invalid.
RequestId LinkEngine::write_entry(int entry, RequestContext context)
{
    const VoceDef* v = model_.entry(entry);
    if (!v || v->def_registro == 0)
        return refused(Outcome::Invalid);
    // Nothing is sent for an entry that holds no value yet.
    const auto value = model_.held_value(entry);
    if (!value) {
        scrivi_log(QStringLiteral("Errore: Scrittura ") + v->def_nome + QStringLiteral(" (valore non valido)"));
        return refused(Outcome::Invalid);
    }
    return write_value(entry, *value, context);
}

RequestId LinkEngine::write_value(int entry, const codec::Value& value, RequestContext context)
{
    const VoceDef* v = model_.entry(entry);
    if (!v || v->def_registro == 0 || value.type() != v->def_tipo)
        return refused(Outcome::Invalid);
    // During a hold a write is refused at once instead of queued, so it cannot go out later with a
    // value that has since been superseded.
    if (state_.hold_traffic.load())
        return refused(Outcome::Offline);
    if (!codec::fits_wire(value)) {
        scrivi_log(QStringLiteral("Errore: Scrittura ") + v->def_nome + QStringLiteral(" (valore non valido)"));
        return refused(Outcome::Invalid);
    }
    const QByteArray registers = codec::to_wire(value);
    // Packs the wire bytes with the first one highest: 00 01 86 A0 becomes 0x000186A0, which is
    // 100000, and four bytes make it a wide write. The quint8 cast matters where char is signed:
    // A0 would otherwise extend its sign and overwrite the higher bits.
    quint32 bits = 0;
    for (const char byte : registers)
        bits = (bits << 8) | quint8(byte);
    const bool wide = registers.size() == 4;
    const bool secret = v->def_codice && state_.profile().is_secret(*v->def_codice);
    return submit(kind::Write, frame_write_value(quint8(state_.device_address.load()), quint16(v->def_registro), bits, wide),
                  0, secret, context)
        .id;
}

// The code travels as the tag; the worker copies it to tag_ while the request is in flight, which
// lets the receive path tell which entry the answer belongs to.
RequestId LinkEngine::read(int code)
{
    if (state_.hold_traffic.load())
        return refused(Outcome::Offline);
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.entry(*e) : nullptr;
    if (!v || v->def_registro == 0)
        return refused(Outcome::Invalid);
    const int count = codec::wire_registers(v->def_tipo);
    return submit(kind::Get,
                  frame_read_holding(quint8(state_.device_address.load()), quint16(v->def_registro), quint16(count)), code)
        .id;
}

// The record number serves as the tag, as the code does in read(). Sizes outside 1 to kRecordBytes
// are refused before a frame is built.
RequestId LinkEngine::read_record(int record, int bytes)
{
    if (record < 0 || bytes < 1 || bytes > kRecordBytes)
        return refused(Outcome::Invalid);
    return submit(kind::RecordRead,
                  frame_read_record(quint8(state_.device_address.load()), quint16(record), quint8(bytes)), record)
        .id;
}

RequestId LinkEngine::write_record(int record, const QByteArray& data)
{
    if (record < 0 || data.isEmpty() || data.size() > kRecordBytes)
        return refused(Outcome::Invalid);
    return submit(kind::RecordWrite, frame_write_record(quint8(state_.device_address.load()), quint16(record), data)).id;
}

RequestId LinkEngine::probe(int wait_ms)
{
    // A search may come before any connection started the worker.
    start_worker();
    // The wait is raised to at least 1 ms because cycle() takes 0 as no wait of its own and would
    // use the usual 300 ms or more. The flags give one attempt without repeats and let it out
    // during a traffic hold.
    TryPolicy tries {std::max(1, wait_ms), true, true};
    return submit(kind::Search, frame_read_holding(1, quint16(model_.reg_config()), 1), 0, false, {}, tries).id;
}

// Unlike read(), this does not refuse during a hold: its try policy lets it pass once it reaches
// the front of the ring. One missed attempt ends it as NoAnswer.
RequestId LinkEngine::read_once(int code, int wait_ms)
{
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.entry(*e) : nullptr;
    if (!v || v->def_registro == 0)
        return refused(Outcome::Invalid);
    const int count = codec::wire_registers(v->def_tipo);
    TryPolicy tries {std::max(1, wait_ms), true, true};
    return submit(kind::Get, frame_read_holding(quint8(state_.device_address.load()), quint16(v->def_registro), quint16(count)),
                  code, false, {}, tries)
        .id;
}

RequestId LinkEngine::command(quint32 argument, int command)
{
    return send_command(argument, command, {});
}

RequestId LinkEngine::command_tried_twice(quint32 argument, int command)
{
    TryPolicy tries;
    // cycle() lowers the usual 3 repeats to 1: the first miss brings the count to 0, and the
    // second attempt is then the last.
    tries.repeats = 1;
    return send_command(argument, command, tries);
}

RequestId LinkEngine::send_command(quint32 argument, int command, TryPolicy tries)
{
    if (state_.hold_traffic.load())
        return refused(Outcome::Offline);
    const int byte = state_.profile().command_byte(state_.model_prefix, state_.version.program_number, command);
    RequestContext context;
    // Compared with the command as the caller named it, not with the translated byte, which
    // depends on the model and program number.
    context.purpose = command == state_.profile().store_setup_command ? StoreSetup : NoPurpose;
    const RequestId id =
        submit(kind::Write, frame_instrument_command(quint8(state_.device_address.load()), argument, quint8(byte)), 0, false,
               context, tries)
            .id;
    emit commandQueued();
    return id;
}

// Asks for the whole block in one read. read_complete is set once the read has been queued, or
// when there is no block to read; the chunked variant waits for its answers first.
void LinkEngine::read_configuration()
{
    if (state_.profile().chunked_configuration) {
        read_configuration_chunks();
        return;
    }
    pump_until([this] { return !busy_.load(); }, 1000);
    if (model_.fine_byte(CONFIG) != 0) {
        const int regs = (model_.fine_byte(CONFIG) - model_.fine_byte(SETUP)) / 2;
        enqueue_request(kind::Read, frame_read_holding(quint8(state_.device_address.load()), quint16(model_.reg_config()),
                                                       quint16(regs)));
        emit configurationReadQueued();
    }
    state_.read_complete.store(true);
}

// Reads at most three chunks of 32 bytes, 16 registers each. A size of 80 gives 32, 32 and 16
// bytes at register offsets 0, 16 and 32; a size of 40 gives 32 and 8, and the third is skipped.
// An unanswered chunk is asked again until it is answered, the shutdown begins or submit() does
// not queue it.
void LinkEngine::read_configuration_chunks()
{
    const int size = model_.fine_byte(CONFIG) - model_.fine_byte(SETUP);
    bool last_answered = false;
    for (int k = 0; k < 3 && !shutdown_.load();) {
        pump_until([this] { return !busy_.load(); }, 1000);
        if (model_.fine_byte(CONFIG) == 0 || 32 * k >= size) {
            ++k;
            continue;
        }
        const int bytes = std::min(32, size - 32 * k);
        set_extra_timeout(500);
        // Cleared before queueing, because the flag is read after the wait to decide whether this
        // chunk was answered; one left from an earlier request would skip the chunk.
        clear_answer_flag();
        const auto queued = enqueue_request(
            kind::Read,
            frame_read_holding(quint8(state_.device_address.load()), quint16(model_.reg_config() + 16 * k), quint16(bytes / 2)), k);
        if (queued != Queued::Yes)
            return; // offline or no port: nothing will answer
        // With 500 ms extra the limit comes to 500 + 500 + 4 * 800 = 4200 ms. An idle link with an
        // empty ring ends the wait sooner.
        pump_until([this] { return link_idle_.load() && ring_.empty(); }, extra_timeout() + 500 + 4 * (kBaseWaitMs + 500));
        last_answered = answer_flag_.load();
        if (last_answered)
            ++k; // otherwise the same chunk is asked again
    }
    emit configurationReadQueued();
    if (last_answered)
        state_.read_complete.store(true);
}

void LinkEngine::start_bootloader()
{
    if (!port_.isOpen())
        return;
    set_extra_timeout(0);
    // cycle() sets the answer flag itself for this kind, so the request is over as soon as it was
    // sent.
    enqueue_request(kind::Boot, frame_boot(quint8(state_.device_address.load()), boot_key()));
}

// ---- waits ----------------------------------------------------------------------------

bool LinkEngine::pause(int ms)
{
    // True when the full time passed, false when the shutdown cut it short.
    return !pump_until([this] { return shutdown_begun(); }, ms);
}

bool LinkEngine::wait_link_quiet(int ms)
{
    return pump_until([this] { return link_idle_.load() && ring_.empty(); }, ms);
}

bool LinkEngine::wait_link_quiet_unless_ending(int ms)
{
    return pump_until([this] { return (link_idle_.load() && ring_.empty()) || shutdown_.load(); }, ms);
}

bool LinkEngine::wait_not_busy(int ms)
{
    return pump_until([this] { return !busy_.load(); }, ms);
}

// Once the shutdown began the worker takes nothing more from the queue and
// nothing is answered: a wait that went on would only hold the end up.
bool LinkEngine::wait_queue_empty(int ms)
{
    return pump_until([this] { return ring_.empty() || shutdown_.load(); }, ms) && ring_.empty();
}

// An id that is not open counts as answered, so one already reported returns true at once. The
// second check keeps a wait ended by the shutdown from passing as an answer.
bool LinkEngine::wait_answered(RequestId id, int ms)
{
    return pump_until([this, id] { return !is_open(id) || shutdown_.load(); }, ms) && !is_open(id);
}

bool LinkEngine::wait_worker_stopped(int ms)
{
    return pump_until([this] { return !worker_running_.load(); }, ms);
}

// ---- the worker ---------------------------------------------------------------------------

void LinkEngine::start_worker()
{
    if (worker_running_.load() || shutdown_.load())
        return;
    // A worker that has ended still leaves its std::thread joinable, and assigning a new thread
    // over it would terminate the program.
    if (worker_.joinable())
        worker_.join();
    // Set here and not in the new thread, so a second call right after this one already sees a
    // worker.
    worker_running_.store(true);
    worker_ = std::thread([this] { run(); });
}

bool LinkEngine::port_open() const
{
    return port_.isOpen();
}

void LinkEngine::request_shutdown()
{
    const bool first = !shutdown_.load();
    {
        // The worker's sleeps check shutdown_ under this mutex; setting it outside could slip
        // between check and sleep and go unnoticed until the time ran out.
        std::lock_guard lock(wake_mutex_);
        shutdown_.store(true);
    }
    wake_.notify_all();
    if (first)
        emit shutdownRequested();
}

// The shutdown ends the wait early, but the result is true only if the answer flag is set.
bool LinkEngine::wait_answer(int ms)
{
    std::unique_lock lock(wake_mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return answer_flag_.load() || shutdown_.load(); }) &&
           answer_flag_.load();
}

void LinkEngine::run()
{
    while (!shutdown_.load()) {
        // An empty time means that no answer came in this cycle, and the pause then counts from
        // now. With an answer at 0 ms and 20 ms of bookkeeping, the next cycle starts at 50 ms,
        // not at 70.
        pause_from_ = {};
        cycle();
        busy_.store(false);
        // The pause counts from the answer, not from the end of the
        // bookkeeping after it: the line has been quiet since then.
        const auto now = std::chrono::steady_clock::now();
        const auto until = (pause_from_ == std::chrono::steady_clock::time_point {} ? now : pause_from_) +
                           std::chrono::milliseconds(kCyclePauseMs);
        std::unique_lock lock(wake_mutex_);
        wake_.wait_until(lock, until, [this] { return shutdown_.load(); });
    }
    if (state_.profile().drains_queue_at_end) {
        drain_ring();
        link_idle_.store(true);
        busy_.store(false);
    }
    current_kind_.store('\0');
    // Stored last, so whoever sees the worker stopped also sees the drained queue and the idle
    // flags.
    worker_running_.store(false);
}

void LinkEngine::drain_ring()
{
    // A dropped request is over too: whoever waits for it hears so.
    while (const auto r = ring_.peek()) {
        const RequestId id = r->id;
        ring_.pop();
        post(Notice::Answered, Answer {id, Outcome::NoAnswer});
    }
}

// For a secret write of 13 bytes the log shows 7 header bytes, four masks and the 2 checksum
// bytes. With 9 bytes or fewer there is nothing between header and checksum to mask.
void LinkEngine::log_unanswered(const Request& r, const QByteArray& sent)
{
    QByteArray shown = sent;
    // A write's data bytes follow the seven header bytes; a password's are masked.
    if (r.secret && shown.size() > 9) {
        QString text = ansitohex(shown, 7);
        for (qsizetype i = 7; i < shown.size() - 2; ++i)
            text += QStringLiteral(" 0x**");
        text += ansitohex(shown.mid(shown.size() - 2), 2);
        scrivi_log(QStringLiteral("Errore: Ricezione CMD:") + QChar(r.kind()) + QStringLiteral(" Data:") + text);
        return;
    }
    scrivi_log(QStringLiteral("Errore: Ricezione CMD:") + QChar(r.kind()) + QStringLiteral(" Data:") + ansitohex(shown, shown.size()));
}

QByteArray LinkEngine::read_input(quint64* generation)
{
    // The lock is shared with send_attempt(): bytes read while attempt 7 is current are marked 7,
    // and answer_attempt() ignores them once attempt 8 is awaited.
    std::lock_guard lock(line_mutex_);
    *generation = awaited_.generation;
    return port_.readAll();
}

bool LinkEngine::send_attempt(char k, int tag, const QByteArray& frame, const QByteArray& sent)
{
    bool written = true;
    {
        std::lock_guard lock(line_mutex_);
        // Opened before the write, so that a very quick answer already finds its attempt awaited.
        // False is returned when the port is closed or lost; a short write is logged but still
        // counts as on the line, since part of the frame may have gone out.
        awaited_ = Awaited {awaited_.generation + 1, true, k, tag, frame, alone_on_line(frame)};
        if (!port_.isOpen() || state_.port_lost.load())
            return false;
        written = port_.writeFresh(sent) == sent.size();
    }
    if (!written)
        scrivi_log(QStringLiteral("Errore: Fallita la comunicazione"));
    return true;
}

// A late answer comes within the settle's bounds of its attempt, or the
// quiet line showed there was none; after that only this frame's own earlier
// attempts, whose answers would be answers to the same question, remain.
bool LinkEngine::alone_on_line(const QByteArray& frame)
{
    // Misses older than 4 * 500 = 2000 ms are forgotten. With none left the frame counts as alone.
    const auto expired = std::chrono::steady_clock::now() - std::chrono::milliseconds(4 * kLateAnswerMs);
    std::erase_if(missed_, [&](const Missed& m) { return m.at < expired; });
    return std::all_of(missed_.begin(), missed_.end(), [&](const Missed& m) { return m.frame == frame; });
}

// One entry per frame: a repeat that is missed too renews the time instead of adding a second
// entry.
void LinkEngine::note_missed(const QByteArray& frame)
{
    for (Missed& m : missed_)
        if (m.frame == frame) {
            m.at = std::chrono::steady_clock::now();
            return;
        }
    missed_.push_back(Missed {frame, std::chrono::steady_clock::now()});
}

void LinkEngine::close_attempt()
{
    // From here on an answer to this attempt is dropped, even though its generation is still the
    // current one.
    std::lock_guard lock(line_mutex_);
    awaited_.open = false;
}

void LinkEngine::let_line_settle()
{
    settle_ = false;
    if (!port_.isOpen())
        return;
    // Each byte that arrives restarts the quiet; a line that never goes
    // quiet (another talker) holds the next request back only so long.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kLateAnswerMs);
    for (;;) {
        // The count is taken before the sleep and compared after it, so any input during the 500
        // ms shows as a difference. Answer notifications do not end this sleep; only the shutdown
        // does.
        const quint64 seen = input_seen_.load();
        std::unique_lock lock(wake_mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(kLateAnswerMs), [this] { return shutdown_.load(); }))
            return;
        if (input_seen_.load() == seen) {
            missed_.clear(); // quiet: nothing late is on its way
            return;
        }
        // Bytes every 300 ms keep each 500 ms window busy, so the wait is given up after about
        // 2000 ms. missed_ is kept in that case, and another request's attempt is then not marked
        // alone.
        if (std::chrono::steady_clock::now() >= give_up)
            return;
    }
}

// One pass makes at most one attempt. The request stays at the front of the ring until it is
// answered or its last attempt ends, so a repeat is simply the next pass looking at the same
// front.
void LinkEngine::cycle()
{
    if (settle_) {
        let_line_settle();
        if (shutdown_.load())
            return;
    }
    if (drain_requested_.exchange(false))
        drain_ring();

    // Without a port, queued requests still go through the waits below unsent and end as NoAnswer;
    // the early return is for an empty ring.
    const bool no_port = !state_.port_configured.load();
    // 1. Nothing queued and nobody to talk to.
    if (ring_.empty() && (no_port || state_.port_released.load() || state_.offline_mode.load())) {
        link_idle_.store(true);
        return;
    }
    // The line is lent to the logger download: its text must not be
    // interleaved with frames, so whatever was queued goes unwritten.
    if (state_.port_released.load()) {
        while (const auto r = ring_.peek()) {
            const RequestId id = r->id;
            ring_.pop();
            post(Notice::Answered, Answer {id, Outcome::Offline});
        }
        link_idle_.store(true);
        return;
    }
    // 2.
    busy_.store(true);
    if (state_.hold_traffic.load()) {
        // Only the front is looked at: a request allowed during a hold still waits behind one that
        // is not. Idle polls stop as well.
        const auto front = ring_.peek();
        if (!front || !front->tries.while_held) {
            link_idle_.store(true);
            return;
        }
    }
    // 3. Choose the request.
    Request req;
    if (ring_.empty()) {
        if (!state_.connected.load()) {
            state_.read_complete.store(false);
            post(Notice::StartRecover);
            link_idle_.store(true);
            if (cursor_busy_.exchange(false))
                post(Notice::BusyOff);
            return;
        }
        QByteArray bytes(1, kind::Poll);
        bytes += frame_read_holding(quint8(state_.device_address.load()), quint16(poll_register_.load()),
                                    quint16(poll_registers_.load()));
        // Id 0 belongs to no transaction, since ids start at 1, and slot_taken_ stays false, so a
        // poll posts no Answer.
        req = Request {bytes, 0, false, {}, 0, {}};
    } else {
        req = *ring_.peek();
        slot_taken_.store(true);
        purpose_.store(req.context.purpose);
        changed_entry_.store(req.context.changed_entry);
        ack_button_.store(req.context.ack_button);
        const char k = req.kind();
        // The request's own time, for its first attempt: the repeats wait as usual.
        if (req.context.answer_ms > 0 && req.id != last_sent_id_)
            extra_timeout_.store(req.context.answer_ms);
        last_sent_id_ = req.id;
        // A time already set is kept: a chunk's 500 ms gives a wait of 800 ms. Otherwise these
        // kinds get 1000 ms, so 1300 in all. A request with its own 2000 ms waits 2300 at first
        // and falls back to the default on its repeats.
        if ((k == kind::Write || k == kind::Read || k == kind::RecordWrite) && extra_timeout_.load() == 0)
            extra_timeout_.store(1000);
        if (k == kind::Get || k == kind::RecordRead || (k == kind::Read && state_.profile().chunked_configuration))
            tag_.store(req.tag);
    }
    const char k = req.kind();

    // 4. A change of kind starts the repeats again.
    if (k != last_kind_) {
        // Three repeats mean up to four attempts. A repeated request has the same kind, so its
        // count runs on from one pass to the next.
        last_kind_ = k;
        repeat_ = single_repeat_.load() ? 1 : kRepeats;
    }
    if (req.tries.once)
        repeat_ = 0;
    // A request's own limit counts from its first attempt.
    if (req.tries.repeats >= 0 && req.id != repeats_of_) {
        repeats_of_ = req.id;
        repeat_ = std::min(repeat_, req.tries.repeats);
    }

    // 5. Send.
    QByteArray sent = req.frame();
    // An earlier answer's flag must not count for a request that had no port to go out on.
    answer_flag_.store(false);
    bool on_line = false;
    const qint64 sent_at_ns = std::chrono::steady_clock::now().time_since_epoch().count();
    if (!no_port) {
        sent += checksum(sent);
        current_kind_.store(k);
        // Reset before sending, since the receive path may store its verdict as soon as the frame
        // is out.
        release_kind_.store(0);
        answer_address_.store(-1);
        on_line = send_attempt(k, tag_.load(), req.frame(), sent);
    }
    // 6. The boot command is never waited for.
    if (k == kind::Boot)
        answer_flag_.store(true);

    // 7. Wait for the answer; a network line's round trip comes on top.
    const bool answered = wait_answer((req.tries.wait_ms > 0 ? req.tries.wait_ms : extra_timeout_.load() + kBaseWaitMs) +
                                      port_.answerDelayMs());
    close_attempt();
    if (shutdown_.load())
        return;
    // The boot command counts as answered without a new time being stored; the comparison keeps an
    // older answer's time from shortening its pause.
    if (const qint64 at = answered_at_ns_.load(); answered && at >= sent_at_ns)
        pause_from_ = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
    // A poll's late answer cannot pass for another request's (its byte count
    // differs), and the instrument must be found gone in the usual time; a
    // search tries each port and rate once, quickly. Any other attempt that
    // was missed or garbled may still be answered; so may one of its
    // earlier attempts when this one was answered.
    if (on_line && k != kind::Poll && k != kind::Boot && !req.tries.while_held &&
        (!answered || release_kind_.load() < 0 || attempt_missed_))
        settle_ = true;
    // Overwritten only after the settle decision above, which needs what it says about the
    // previous attempt.
    attempt_missed_ = on_line && !answered && k != kind::Poll;
    // Garbled may have been noise before the real answer; a boot command's answer is never waited for.
    if (on_line && (!answered || release_kind_.load() < 0 || k == kind::Boot))
        note_missed(req.frame());

    // 8. Answered, or the last attempt ended.
    if (answered || repeat_ == 0) {
        attempt_missed_ = false;
        busy_.store(false);
        // False for a poll, which has nothing in the ring to pop.
        if (slot_taken_.exchange(false)) {
            Answer a {req.id, answered ? Outcome::Acknowledged : Outcome::NoAnswer};
            if (answered && release_kind_.load() > 0)
                a = Answer {req.id, Outcome::Exception, release_kind_.load()};
            else if (answered && release_kind_.load() < 0)
                a.outcome = Outcome::NoAnswer;
            if (a.ok())
                a.address = answer_address_.load();
            ring_.pop();
            tag_.store(0);
            purpose_.store(NoPurpose);
            changed_entry_.store(-1);
            ack_button_.store(0);
            post(Notice::Answered, a);
        }
        // A poll taken as answered stopped the recover timer at its answer.
        if (answered && state_.read_complete.load()) {
            // A poll released by an exception or as garbled did not pass through answer_attempt(),
            // so the recover timer is stopped from here.
            if (k != kind::Poll || release_kind_.load() != 0)
                post(Notice::StopRecover);
            poll_failures_ = kPollFailures;
            if (k != kind::Poll && status_colour() != StatusColour::Error) {
                post(Notice::Success);
            }
        }
        if (!answered && !state_.port_released.load()) {
            if (state_.connected.load() && k != kind::Poll)
                log_unanswered(req, sent);
            answer_flag_.store(false);
            if (k == kind::Identify)
                post(Notice::IdentificationFailed);
        }
        repeat_ = kRepeats;
        current_kind_.store(k == kind::RecordRead ? kind::RecordRead : '\0');
        if (cursor_busy_.exchange(false))
            post(Notice::BusyOff);
        extra_timeout_.store(0);
        // Comes after the pop and the posted answer, so a main thread that sees the link quiet has
        // the outcome waiting among its notices.
        link_idle_.store(true);
        return;
    }

    // 9. No answer, repeats left: the same request goes out again next cycle.
    bool lost = false;
    // A poll's fourth attempt ends above without being counted. Starting from full counts, with
    // nothing but unanswered polls, attempts 1, 2, 3, 5 and 6 bring 5 down to 0, so the instrument
    // is declared lost at the sixth.
    if (k == kind::Poll && --poll_failures_ == 0) {
        lost = true;
        state_.connected.store(false);
        post(Notice::Lost);
        post(Notice::StartRecover);
        state_.read_complete.store(false);
        poll_failures_ = kPollFailures;
    }
    extra_timeout_.store(0);
    cursor_busy_.store(true);
    post(Notice::BusyOn);
    --repeat_;
    busy_.store(false);
    // Once the instrument is declared gone the status line says so, not the retry.
    if (repeat_ < 2 && !lost) {
        // With three repeats the first miss leaves 2 and shows nothing; the second shows retry 1
        // and the third retry 2.
        retry_number_.store(2 - repeat_);
        retry_kind_.store(k);
        post(Notice::Retry);
    }
}

} // namespace qv
