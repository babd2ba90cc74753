#pragma once
// Bytes from the instrument, on the main thread: assembled into one answer
// by the end-of-frame silence, checked, and applied according to the request
// in flight; then the answer flag releases the worker.

#include "link/configurator_state.h"
#include "link/engine.h"
#include "link/link_view.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace qv {

class LinkEngine;
class LinkView;
class ParameterModel;
class SerialPort;

struct Identity {
    QString model_prefix; // "KRV", "626", "410" (build A only)
    QString label;        // "Progr.", "626.", "410."
    int program = 0;
    int release = 0;
};

// Decodes the program and release bytes of an identification answer.
Identity identify_model(Build build, quint8 program_byte, quint8 release_byte);

// Whether `bytes`, read during attempt `generation`, are the whole answer to
// the poll `awaited` by their own length, so no silence needs to end them: an
// answer of the request's shape with a right CRC, and no other request's
// answer of that shape can still come late (then only the silence tells two
// answers run together from one).
bool poll_answer_ends_at_its_length(const LinkEngine::Awaited& awaited, quint64 generation, const QByteArray& bytes);

class ReceivePath : public QObject {
    Q_OBJECT
public:
    ReceivePath(ConfiguratorState& state, ParameterModel& model, SerialPort& port, LinkEngine& engine, LinkView& view,
                QObject* parent = nullptr);

    // The receive-silence interval of the line speed in force. On a network
    // line a frame ends by its length, and by this silence (at least
    // kNetworkSilenceMs) only when no length can be told.
    void set_silence_ms(int ms) { trx_.setInterval(ms); }
    static constexpr int kNetworkSilenceMs = 100;
    int silence_ms() const { return trx_.interval(); }

    void VaComRxChar();
    void TRxTimer();
    void dispatch_answer();

    QByteArray& buffer() { return buffer_; }
    // Forgets whatever was received and not yet handled, in the buffer and
    // in the port: the line carried something other than answers.
    void discard_input();
    // The connection that follows what the answers say; without one (a
    // bare link in tests and tools) the flags are set directly.
    void set_events(ConnectionEvents* events) { events_ = events ? events : &plain_; }

signals:
    // The instrument acknowledged a store: the unsaved-data flags changed.
    void stored();
    // An answer was taken into the parameter image.
    void answerStored();

private:
    // The port's new bytes onto the buffer, which forgets what came before
    // the attempt on the line; false when nothing new came.
    bool take_fresh_input();
    bool whole_poll_answer() const;
    // More than any frame: what a line that never goes quiet may pile up.
    static constexpr qsizetype kMaxHeld = 4096;
    void take_network_input(bool silence_passed);
    bool answer_read_single(const QByteArray& b);
    void answer_poll(const QByteArray& b);
    void answer_configuration(const QByteArray& b);
    void answer_identification(const QByteArray& b);
    void load_definition(const Identity& id);
    bool before_firmware_entry(int entry) const;

    ConfiguratorState& state_;
    ParameterModel& model_;
    SerialPort& port_;
    LinkEngine& engine_;
    LinkView& view_;
    struct PlainEvents : ConnectionEvents {
        explicit PlainEvents(ConfiguratorState& s, LinkView& v) : state(s), view(v) {}
        void instrument_identified() override;
        void poll_answered() override;
        void poll_before_configuration() override;
        ConfiguratorState& state;
        LinkView& view;
    };
    PlainEvents plain_;
    ConnectionEvents* events_ = &plain_;
    QTimer trx_;
    QByteArray buffer_;
    quint64 buffer_generation_ = 0; // the attempt on the line when buffer_'s first bytes were read
    int awaited_tag_ = 0;           // the tag of that attempt, as it went out
    int last_seen_ = 0;
};

} // namespace qv
