#include "link/engine.h"

#include "link/boot_key.h"
#include "link/frames.h"
#include "link/pump.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "model/value_codec.h"
#include "platform/serial_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>
#include <bit>
#include <cmath>

namespace qv {

namespace {

// Configuration group anchors per build: the firmware entry and the command register.
struct ConfigCodes {
    int firmware;
    int command;
};
ConfigCodes config_codes(Build b)
{
    switch (b) {
    case Build::A: return {140, 141};
    case Build::B: return {129, 130};
    case Build::C: return {148, 149};
    }
    return {140, 141};
}

// Entries whose value is a password or operator code: never logged in the clear.
bool is_secret_code(Build b, int code)
{
    switch (b) {
    case Build::A: return code == 3;                           // FUN_PASSWORD
    case Build::B: return code == 4 || code == 122 || code == 123; // FUN_PASSWORD, FUN_PASSWORDSETPOINT, FUN_OPERATORCODE
    case Build::C: return code == 2;                           // password
    }
    return false;
}

// The byte the two-channel models expect for each logical command.
constexpr int kTwoChannelBytes[] = {0, 1, 2, 7, 9, 10, 15, 16, 17, 18, 0, 0, 0, 11, 4, 5, 6, 8, 12, 13, 14};


} // namespace

LinkEngine::LinkEngine(ConfiguratorState& state, ParameterModel& model, SerialPort& port, QObject* parent)
    : QObject(parent), state_(state), model_(model), port_(port)
{
    update_layout();
    notice_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (notice_fd_ >= 0) {
        notice_notifier_ = new QSocketNotifier(notice_fd_, QSocketNotifier::Read, this);
        connect(notice_notifier_, &QSocketNotifier::activated, this, &LinkEngine::deliver_notices);
    }
}

LinkEngine::~LinkEngine()
{
    request_shutdown();
    if (worker_.joinable())
        worker_.join();
    delete notice_notifier_;
    if (notice_fd_ >= 0)
        ::close(notice_fd_);
}

void LinkEngine::post(Notice n)
{
    {
        std::lock_guard lock(notices_mutex_);
        notices_.push_back(n);
    }
    const quint64 one = 1;
    [[maybe_unused]] auto written = ::write(notice_fd_, &one, sizeof one);
}

void LinkEngine::deliver_notices()
{
    quint64 count = 0;
    [[maybe_unused]] auto got = ::read(notice_fd_, &count, sizeof count);
    std::vector<Notice> batch;
    {
        std::lock_guard lock(notices_mutex_);
        batch.swap(notices_);
    }
    for (Notice n : batch) {
        switch (n) {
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
    poll_register_.store(model_.reg_data());
    poll_registers_.store((model_.fine_byte(DATA) - model_.fine_byte(CONFIG)) / 2);
}

void LinkEngine::set_status_colour(StatusColour c)
{
    status_colour_.store(int(c));
    emit statusColour(int(c));
}

void LinkEngine::set_answer_flag()
{
    {
        std::lock_guard lock(wake_mutex_);
        answer_flag_.store(true);
    }
    wake_.notify_all();
}

// ---- builders -------------------------------------------------------------------

LinkEngine::Queued LinkEngine::enqueue_request(char k, const QByteArray& frame, int tag, bool secret, int purpose)
{
    if (!state_.port_configured.load() || state_.offline_mode.load())
        return Queued::Ignored;
    emit busyCursorOn();
    if (state_.build != Build::C && busy_.load() && ring_.empty() && !(skip_busy_wait_ && skip_busy_wait_()))
        pump_until([this] { return !busy_.load(); }, 200);
    if (k == kind::Write) {
        set_status_colour(StatusColour::Normal);
        emit statusText(QStringLiteral("Status: TX"));
    }
    link_idle_.store(false);
    QByteArray bytes;
    bytes.reserve(frame.size() + 1);
    bytes.append(k);
    bytes.append(frame);
    if (!ring_.push(Request {bytes, tag, secret, purpose})) {
        // Never overwrite a request that is still waiting.
        scrivi_log(QStringLiteral("Errore: Coda richieste piena (") + QChar(k) + ')');
        return Queued::Full;
    }
    state_.hold_traffic.store(false);
    return Queued::Yes;
}

void LinkEngine::send_command_code(int code)
{
    const ConfigCodes cc = config_codes(state_.build);
    const auto cmd = model_.voce_di_codice(cc.command);
    const auto fw = model_.voce_di_codice(cc.firmware);
    if (!cmd || !fw)
        return;
    const int reg = model_.reg_config() + (*cmd - *fw);
    enqueue_request(kind::Write, frame_config_command(quint8(state_.device_address.load()), quint16(reg), quint8(code)), 0,
                    false, code == store_config_code() ? StoreConfig : NoPurpose);
}

void LinkEngine::write_parameter(int entry)
{
    const VoceDef* v = model_.voce(entry);
    if (state_.hold_traffic.load() || !v || v->def_registro == 0)
        return;
    const auto parsed = codec::parse_text(v->def_tipo, v->def_valore);
    if (!parsed || !codec::fits_wire(*parsed)) {
        scrivi_log(QStringLiteral("Errore: Scrittura ") + v->def_nome + QStringLiteral(" (valore non valido)"));
        return;
    }
    const QByteArray registers = codec::to_wire(*parsed);
    quint32 value = 0;
    for (const char byte : registers)
        value = (value << 8) | quint8(byte);
    const bool wide = registers.size() == 4;
    const bool secret = v->def_codice && is_secret_code(state_.build, *v->def_codice);
    enqueue_request(kind::Write, frame_write_value(quint8(state_.device_address.load()), quint16(v->def_registro), value, wide),
                    0, secret);
}

void LinkEngine::read_parameter(int code)
{
    if (state_.hold_traffic.load())
        return;
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.voce(*e) : nullptr;
    if (!v || v->def_registro == 0)
        return;
    const int count = (v->def_tipo >= 4 && v->def_tipo <= 6) ? 2 : 1;
    enqueue_request(kind::Get, frame_read_holding(quint8(state_.device_address.load()), quint16(v->def_registro), quint16(count)),
                    code);
}

int LinkEngine::translate_command(Build build, const QString& model_prefix, int program_number, int command)
{
    bool translate = false;
    if (build == Build::A)
        translate = model_prefix == QLatin1String("KRV") && program_number == 8;
    else if (build == Build::B)
        translate = program_number == 6;
    if (translate && command >= 0 && command < int(std::size(kTwoChannelBytes)))
        return kTwoChannelBytes[command];
    return command;
}

void LinkEngine::execute_command(quint32 argument, int command)
{
    if (state_.hold_traffic.load())
        return;
    const int byte = translate_command(state_.build, state_.model_prefix, state_.versione.program_number, command);
    enqueue_request(kind::Write, frame_instrument_command(quint8(state_.device_address.load()), argument, quint8(byte)), 0,
                    false, command == 7 ? StoreSetup : NoPurpose);
    emit commandQueued();
}

void LinkEngine::read_configuration()
{
    if (state_.build == Build::C) {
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
        clear_answer_flag();
        const auto queued = enqueue_request(
            kind::Read,
            frame_read_holding(quint8(state_.device_address.load()), quint16(model_.reg_config() + 16 * k), quint16(bytes / 2)), k);
        if (queued != Queued::Yes)
            return; // offline or no port: nothing will answer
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
    enqueue_request(kind::Boot, frame_boot(quint8(state_.device_address.load()), boot_key()));
}

// ---- waits ----------------------------------------------------------------------------

bool LinkEngine::wait_link_quiet(int ms)
{
    return pump_until([this] { return link_idle_.load() && ring_.empty(); }, ms);
}

bool LinkEngine::wait_not_busy(int ms)
{
    return pump_until([this] { return !busy_.load(); }, ms);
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
    if (worker_.joinable())
        worker_.join();
    worker_running_.store(true);
    worker_ = std::thread([this] { run(); });
}

void LinkEngine::request_shutdown()
{
    {
        std::lock_guard lock(wake_mutex_);
        shutdown_.store(true);
    }
    wake_.notify_all();
}

bool LinkEngine::wait_answer(int ms)
{
    std::unique_lock lock(wake_mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return answer_flag_.load() || shutdown_.load(); }) &&
           answer_flag_.load();
}

void LinkEngine::run()
{
    while (!shutdown_.load()) {
        cycle();
        busy_.store(false);
        std::unique_lock lock(wake_mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(kCyclePauseMs), [this] { return shutdown_.load(); });
    }
    if (state_.build == Build::B) {
        ring_.drain();
        link_idle_.store(true);
        busy_.store(false);
    }
    current_kind_.store('\0');
    worker_running_.store(false);
}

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

void LinkEngine::cycle()
{
    if (drain_requested_.exchange(false))
        ring_.drain();

    const bool no_port = !state_.port_configured.load();
    // 1. Nothing queued and nobody to talk to.
    if (ring_.empty() && (no_port || state_.port_released.load() || state_.offline_mode.load())) {
        link_idle_.store(true);
        return;
    }
    // 2.
    busy_.store(true);
    if (state_.hold_traffic.load()) {
        link_idle_.store(true);
        return;
    }
    // 3. Choose the request.
    Request req;
    if (ring_.empty()) {
        if (!state_.connected.load()) {
            state_.read_complete.store(false);
            post(Notice::StartRecover);
            link_idle_.store(true);
            post(Notice::BusyOff);
            return;
        }
        QByteArray bytes(1, kind::Poll);
        bytes += frame_read_holding(quint8(state_.device_address.load()), quint16(poll_register_.load()),
                                    quint16(poll_registers_.load()));
        req = Request {bytes, 0, false, NoPurpose};
    } else {
        req = *ring_.peek();
        slot_taken_.store(true);
        purpose_.store(req.purpose);
        const char k = req.kind();
        if ((k == kind::Write || k == kind::Read || k == kind::RecordWrite) && extra_timeout_.load() == 0)
            extra_timeout_.store(1000);
        if (k == kind::Get || k == kind::RecordRead || (k == kind::Read && state_.build == Build::C))
            tag_.store(req.tag);
    }
    const char k = req.kind();

    // 4. A change of kind starts the repeats again.
    if (k != last_kind_) {
        last_kind_ = k;
        repeat_ = single_repeat_.load() ? 1 : kRepeats;
    }

    // 5. Send.
    QByteArray sent = req.frame();
    if (!no_port) {
        sent += checksum(sent);
        current_kind_.store(k);
        answer_flag_.store(false);
        if (port_.isOpen() && !state_.port_lost.load() && port_.write(sent) != sent.size())
            scrivi_log(QStringLiteral("Errore: Fallita la comunicazione"));
    }
    // 6. The boot command is never waited for.
    if (k == kind::Boot)
        answer_flag_.store(true);

    // 7. Wait for the answer.
    const bool answered = wait_answer(extra_timeout_.load() + kBaseWaitMs);
    if (shutdown_.load())
        return;

    // 8. Answered, or the last attempt ended.
    if (answered || repeat_ == 0) {
        busy_.store(false);
        if (slot_taken_.exchange(false)) {
            ring_.pop();
            tag_.store(0);
            purpose_.store(NoPurpose);
        }
        if (answered && state_.read_complete.load()) {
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
        post(Notice::BusyOff);
        extra_timeout_.store(0);
        link_idle_.store(true);
        return;
    }

    // 9. No answer, repeats left: the same request goes out again next cycle.
    bool lost = false;
    if (k == kind::Poll && --poll_failures_ == 0) {
        lost = true;
        state_.connected.store(false);
        post(Notice::Lost);
        post(Notice::StartRecover);
        state_.read_complete.store(false);
        poll_failures_ = kPollFailures;
    }
    extra_timeout_.store(0);
    post(Notice::BusyOn);
    --repeat_;
    busy_.store(false);
    // Once the instrument is declared gone the status line says so, not the retry.
    if (repeat_ < 2 && !lost) {
        retry_number_.store(2 - repeat_);
        retry_kind_.store(k);
        post(Notice::Retry);
    }
}

} // namespace qv
