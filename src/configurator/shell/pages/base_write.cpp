// Writing: every control the bindings write wired to its parameter, the
// handler families that turn an edit into a write, and the Send buttons.

#include "shell/pages/pages_base.h"

#include "link/link.h"
#include "model/parameter_model.h"
#include "shell/kit/page_values.h"
#include "weighing/store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <algorithm>
#include <memory>

namespace qv {

namespace {
// The instrument is given a moment before, and its network restart more time after, "Send".
constexpr int kNetworkSendWaitMs = 500;
constexpr int kNetworkAnswerExtraMs = 8000;
} // namespace

// Meant to run once, after the controls exist: controls are found by name here and a missing one
// is passed over. A second run would connect the signals again, and each edit would then be
// handled twice.
void PagesBase::wire_bindings()
{
    // A negative code means there is no parameter to write to, and Show marks a binding that is
    // only displayed.
    for (const bind::Bound& b : bindings_.all())
        if (b.code >= 0 && b.binding->way != bind::Way::Show)
            wire_binding(b);
    // The alibi memory is the legal record of weighings: erasing it asks first.
    if (auto* b = w<QPushButton>("BT_Delmem"))
        connect(b, &QPushButton::clicked, this, [this] {
            if (host_.ask(QCoreApplication::translate("qv", "Are you sure to erase the instrument memory?"), 0))
                engine_.config_command(state_.profile().hardware.memory_erase_command);
        });
    // "Send" makes the instrument take up its network parameters; the
    // addresses themselves went out when their fields were left.
    if (auto* b = w<QPushButton>("btsend04"))
        connect(b, &QPushButton::clicked, this, [this, b] {
            b->setEnabled(false);
            host_.busy(true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Every way out of the wait gives the window back.
            const auto restore = qScopeGuard([this, b] {
                QApplication::restoreOverrideCursor();
                host_.busy(false);
                b->setEnabled(true);
            });
            // If the pause reports false, no command is sent; the scope guard still restores the
            // cursor, the busy state and the button.
            if (!engine_.pause(kNetworkSendWaitMs))
                return;
            // Set before the command is issued, so that the wait for its answer already includes
            // the extra time.
            engine_.set_extra_answer_time(kNetworkAnswerExtraMs);
            engine_.config_command(state_.profile().hardware.network_send_command);
        });
}

// Collects the codes of the four bytes that share one address field, placed by their part number.
// A byte without a binding keeps -1, and a part outside 0 to 3 makes at() throw. Names are
// compared as text, not by pointer.
std::array<int, 4> PagesBase::ip_codes(const char* field) const
{
    std::array<int, 4> codes {-1, -1, -1, -1};
    for (const bind::Bound& b : bindings_.all())
        if (b.binding->kind == bind::Kind::IpByte && qstrcmp(b.binding->control, field) == 0)
            codes.at(b.binding->part) = b.code;
    return codes;
}

// Connects one binding according to its kind. The handlers outlive this call, so they capture
// codes, limits and names by value. Control names are kept as plain char pointers, so the
// binding's strings must live as long as the page.
void PagesBase::wire_binding(const bind::Bound& bound)
{
    using bind::Kind;
    const bind::Binding& b = *bound.binding;
    const int code = bound.code;
    // The plain families: the control and its mirror write alike.
    const auto each = [&b](auto wire) {
        // A binding without a mirror has null there. Capturing b by reference is fine here because
        // each() is used up within this call.
        for (const char* name : {b.control, b.mirror})
            if (name)
                wire(name);
    };
    switch (b.kind) {
    case Kind::Text:
        each([this, code](const char* name) {
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code] { aggiorna_valore(code, e->text(), 1); });
        });
        break;
    case Kind::Weight:
    case Kind::PointWeight:
        // The channel is resolved by canale_peso() at each edit, not once at wiring, so the
        // handler follows whatever it returns at that moment.
        each([this, code, ch = int(b.channel), limit = b.limit](const char* name) {
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code, ch, limit] { on_weight(code, e, canale_peso(ch), limit); });
        });
        break;
    case Kind::Scaled:
        each([this, code, pattern = QString::fromLatin1(b.pattern)](const char* name) {
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code, pattern] { on_scaled(code, e, pattern); });
        });
        break;
    case Kind::Combo:
    case Kind::ComboOrFirst:
    case Kind::ComboText:
        each([this, code, by_text = b.kind == Kind::ComboText](const char* name) {
            // currentIndexChanged also fires when code moves the selection, not just the user.
            // Code that fills a box without wanting this handler to run must block its signals.
            if (auto* c = w<QComboBox>(name))
                on_change(c, [this, c, code, by_text] {
                    aggiorna_valore(code, by_text ? c->currentText() : QString::number(c->currentIndex()), 1);
                });
        });
        break;
    case Kind::Check:
        if (auto* box = w<QCheckBox>(b.control))
            connect(box, &QCheckBox::toggled, this,
                    [this, code](bool on) { aggiorna_valore(code, on ? QStringLiteral("1") : QStringLiteral("0"), 1); });
        break;
    case Kind::SwitchedField:
        if (auto* e = w<QLineEdit>(b.control))
            on_exit(e, [this, e, code] { aggiorna_valore(code, e->text(), 1); });
        // In this family the mirror is not a second field but the tick box that switches the field
        // on and off.
        if (auto* box = w<QCheckBox>(b.mirror))
            connect(box, &QCheckBox::toggled, this,
                    [this, code, field = b.control](bool on) { on_check_with_field(code, on, field); });
        break;
    case Kind::KeyLock:
        for (int k = 1; k <= 4; ++k)
            if (auto* box = w<QCheckBox>(QLatin1String(b.control) + QString::number(k)))
                connect(box, &QCheckBox::toggled, this, [this, k, code] { updatekeylock(k, code); });
        break;
    case Kind::Logger: logger_.wire(code); break;
    case Kind::Gravity:
        // Connected directly instead of through on_exit(), so no handler is kept for send_fields()
        // to run again. The same holds for the other kinds below that call connect() themselves.
        if (auto* e = w<QLineEdit>(b.control))
            connect(e, &QLineEdit::editingFinished, this, [this, e, code] { on_gravity(code, e); });
        break;
    case Kind::Language:
        if (auto* en = w<QPushButton>(b.control))
            connect(en, &QPushButton::clicked, this, [this, code] { on_language(code, true); });
        if (auto* it = w<QPushButton>(b.mirror))
            connect(it, &QPushButton::clicked, this, [this, code] { on_language(code, false); });
        break;
    case Kind::IpByte:
        // Four bindings share this field. Only part 0 connects it, or a single edit would run
        // on_ip() four times.
        if (b.part == 0)
            if (auto* e = w<QLineEdit>(b.control))
                connect(e, &QLineEdit::editingFinished, this,
                        [this, field = b.control] { on_ip(field, ip_codes(field)); });
        break;
    case Kind::Clock:
        // The clock takes three parameters but has one set of controls, so part 0 wires them and
        // looks up the codes of parts 1 and 2.
        if (b.part == 0) {
            const std::array<int, 3> codes {code, bound_code(Kind::Clock, 0, 1), bound_code(Kind::Clock, 0, 2)};
            if (auto* set = w<QPushButton>("btdata"))
                connect(set, &QPushButton::clicked, this, [this, code] { set_clock_from_pc(code); });
            const auto from_pickers = [this, codes] { write_clock_from_pickers(codes); };
            if (auto* d = w<QDateEdit>("Date_pick"))
                connect(d, &QDateEdit::editingFinished, this, from_pickers);
            if (auto* t = w<QTimeEdit>("Time_pick"))
                connect(t, &QTimeEdit::editingFinished, this, from_pickers);
        }
        break;
    case Kind::Decimals:
        each([this](const char* name) {
            if (auto* c = w<QComboBox>(name))
                connect(c, &QComboBox::currentIndexChanged, this, [this, c] { division_.cambio_divisione(c); });
        });
        break;
    case Kind::Fieldbus:
        if (auto* c = w<QComboBox>(b.control))
            connect(c, &QComboBox::currentIndexChanged, this, [this, c, code] {
                aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                prepara_fieldbus();
            });
        break;
    case Kind::AnalogBoard:
        if (auto* c = w<QComboBox>(b.control))
            connect(c, &QComboBox::currentIndexChanged, this, [this, c, code] {
                aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                if (analog_follows_board())
                    analog_controls_update();
            });
        break;
    case Kind::Memory:
        // The memory type is on two pages; either box writes and moves the other.
        for (const auto& [self, other] : {std::pair {b.control, b.mirror}, std::pair {b.mirror, b.control}})
            if (auto* c = w<QComboBox>(self))
                connect(c, &QComboBox::currentIndexChanged, this, [this, c, code, other] {
                    aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                    if (auto* o = w<QComboBox>(other)) {
                        // Without the blocker, moving the other box would run its own handler and
                        // write the same parameter a second time.
                        const QSignalBlocker quiet(o);
                        o->setCurrentIndex(c->currentIndex());
                    }
                    logger_.update_memory_fields();
                });
        break;
    // The shown-only kinds are listed instead of using a default, so a compiler that checks
    // switches can point out a new Kind with no case.
    case Kind::OperatingMode:
    case Kind::Capacity:
    case Kind::DivisionStep:
    case Kind::Span:
    case Kind::FullScale:
    case Kind::FactoryPoint:
    case Kind::LinearZero:
    case Kind::Signal:
        break; // shown only: their writes are the calibration's
    }
}

void PagesBase::updatekeylock(int box, int code)
{
    // The mask is rebuilt from all four boxes at each toggle, with box 1 as the highest bit: 8, 4,
    // 2, 1. Boxes 1 and 3 ticked give 8 + 2 = 10. A box that does not exist counts as unticked;
    // the box argument only chooses which indicator to colour.
    int mask = 0;
    for (int k = 1; k <= 4; ++k) {
        auto* b = w<QCheckBox>(QStringLiteral("Cblockt%1").arg(k));
        if (b && b->isChecked())
            mask |= 8 >> (k - 1);
    }
    auto* b = w<QCheckBox>(QStringLiteral("Cblockt%1").arg(box));
    colour_key_indicator(box, b && b->isChecked());
    aggiorna_valore(code, QString::number(mask), 1);
}

void PagesBase::on_language(int code, bool english)
{
    aggiorna_valore(code, english ? QStringLiteral("1") : QStringLiteral("0"), 1);
    colour_language(english);
}

void PagesBase::keep_handler(QWidget* control, const std::function<void()>& handler)
{
    // One handler is kept for each control. Registering a control again replaces its handler here
    // but keeps its place in the order; the earlier signal connection is not removed.
    const auto kept =
        std::find_if(handlers_.begin(), handlers_.end(), [control](const auto& h) { return h.first == control; });
    if (kept != handlers_.end())
        kept->second = handler;
    else
        handlers_.emplace_back(control, handler);
}

void PagesBase::on_change(QComboBox* box, std::function<void()> handler)
{
    // Copied into the list before the connection takes it by move. In the reverse order an empty
    // function could be kept.
    keep_handler(box, handler);
    connect(box, &QComboBox::currentIndexChanged, this, std::move(handler));
}

void PagesBase::on_exit(QLineEdit* field, std::function<void()> handler)
{
    keep_handler(field, handler);
    connect(field, &QLineEdit::editingFinished, this, std::move(handler));
}

// Runs the kept handlers of the controls inside the named groups, in the order they were
// registered, as if each had just been edited.
void PagesBase::send_fields(std::initializer_list<const char*> groups)
{
    // Each handler writes only what differs from the instrument, so this
    // catches a value typed but not yet left and sends nothing else.
    for (const char* g : groups) {
        QWidget* group = any(QLatin1String(g));
        // isHidden() tells whether the widget itself was hidden, not whether it can be seen now. A
        // control whose parent is hidden does not count as hidden by this test.
        if (!group || group->isHidden())
            continue;
        // The loop walks handlers_ while handlers run, so a handler must not register new ones:
        // growing the list would invalidate the iteration.
        for (const auto& [x, handler] : handlers_) {
            if (!x || !group->isAncestorOf(x) || x->isHidden())
                continue;
            if (auto* c = qobject_cast<QComboBox*>(x); c && c->currentIndex() < 0)
                continue; // no selection, nothing to send
            handler();
        }
    }
}

// Supplies the page's model, link and host to the shared function. When the result holds a request
// id, it can be passed to after_answers().
std::optional<RequestId> PagesBase::aggiorna_valore(int code, const QString& t, int send)
{
    return qv::aggiorna_valore(model_, engine_, host_, code, t, send);
}

void PagesBase::after_answers(std::vector<RequestId> ids, std::function<void()> then)
{
    // Requests that are already closed will not be answered again and would block the wait for
    // ever. If none is left open, then() runs at once, before this function returns.
    std::erase_if(ids, [this](RequestId id) { return !engine_.is_open(id); });
    if (ids.empty()) {
        then();
        return;
    }
    // Both objects are shared with the lambda because it runs after this function has returned;
    // done lets it reach its own connection. With 8 and 9 pending, the answer to 8 leaves 9, and
    // the answer to 9 ends the wait. Answers to other requests change nothing.
    auto pending = std::make_shared<std::vector<RequestId>>(std::move(ids));
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = connect(&engine_, &Link::answered, this, [pending, done, then](const Answer& a) {
        std::erase(*pending, a.id);
        if (!pending->empty())
            return;
        // Disconnected before then() runs, since then() may send requests of its own, and their
        // answers would find the list empty and call it again.
        QObject::disconnect(*done);
        then();
    });
}

std::optional<bool> PagesBase::controlla_valore(const QString& text, int limit)
{
    return qv::controlla_valore(host_, text, limit);
}

void PagesBase::invalid_number(const QString& error)
{
    qv::invalid_number(host_, error);
}

// Checks a typed weight, rewrites it in the channel's format and writes its digits without the
// decimal point. With a format of two decimals, 12.5 becomes 12.50 and goes out as 1250.
void PagesBase::on_weight(int code, QLineEdit* e, int canale, int limit)
{
    const auto x = as_number(e->text());
    if (!x)
        return invalid_number(QStringLiteral("'%1' is not a valid floating point value").arg(e->text()));
    // Formatting must come before the point is removed: 12.5 taken as typed would go out as 125
    // instead of 1250.
    e->setText(format_float(model_.formato_peso(canale), *x));
    if (limit >= 0) {
        // Only a definite false lets the write go on. No result, or true for over the limit, stops
        // it, and the field keeps the reformatted text. A negative limit skips the check.
        const auto over = controlla_valore(e->text(), limit);
        if (!over || *over)
            return;
    }
    aggiorna_valore(code, without_points(e->text()), 1);
}

// Works like on_weight(), but with the binding's own pattern and no limit: under 0.000, a typed
// 1.5 is written as 1500.
void PagesBase::on_scaled(int code, QLineEdit* e, const QString& pattern)
{
    const auto x = as_number(e->text());
    if (!x)
        return invalid_number(QStringLiteral("'%1' is not a valid floating point value").arg(e->text()));
    e->setText(format_float(pattern, *x));
    aggiorna_valore(code, without_points(e->text()), 1);
}

void PagesBase::on_check_with_field(int code, bool ticked, const char* field)
{
    auto* f = w<QLineEdit>(field);
    if (f)
        f->setEnabled(ticked);
    // Unticking writes 0 but leaves the field's text alone, so ticking again writes that text once
    // more. If the field does not exist, a tick writes 1.
    aggiorna_valore(code, ticked ? (f ? f->text() : QStringLiteral("1")) : QStringLiteral("0"), 1);
}

void PagesBase::on_gravity(int code, QLineEdit* e)
{
    const auto x = as_number(e->text());
    if (!x) {
        // Taken before the field is reset, so that what is refused is the text as typed and not
        // 0.00000.
        const QString bad = e->text();
        e->setText(QStringLiteral("0.00000"));
        aggiorna_valore(code, bad, 1); // refused there, with its message
        return;
    }
    e->setText(format_float(QStringLiteral("0.00000"), *x));
    // Counts are hundred-thousandths: 9.80665 becomes 980665. Values are held between 977000 and
    // 984000, so 9.9 ends as 984000 and 5 as 977000, with the field changed to match. Zero is let
    // through unchanged.
    qlonglong counts = as_integer(without_points(e->text())).value_or(0);
    if (counts > 984000) {
        counts = 984000;
        e->setText(QStringLiteral("9.84000"));
    } else if (counts < 977000 && counts != 0) {
        counts = 977000;
        e->setText(QStringLiteral("9.77000"));
    }
    aggiorna_valore(code, QString::number(counts), 1);
}

void PagesBase::on_ip(const char* field, const std::array<int, 4>& codes)
{
    auto* e = w<QLineEdit>(field);
    if (!e)
        return;
    const QStringList parts = e->text().split(u'.');
    QWidget* send = any(QStringLiteral("btsend04"));
    // "Send" is disabled while the bytes go out one by one, so it cannot be clicked with only part
    // of the address written.
    if (send)
        send->setEnabled(false);
    host_.busy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        aggiorna_valore(codes.at(std::size_t(i)), parts[i], 1);
    QApplication::restoreOverrideCursor();
    host_.busy(false);
    if (send)
        send->setEnabled(true);
}

namespace {
// How long "Set" waits for the instrument to take its clock.
constexpr int kClockWaitMs = 5000;

// Packs two fields into each value, the first times 256. Month 3 of 2024 gives 3 * 256 + 24 = 792,
// hour 14 on day 5 gives 3589, and second 10 of minute 30 gives 2590. The century is dropped.
std::array<int, 3> packed_clock(const QDate& d, const QTime& t)
{
    return {d.month() * 256 + d.year() % 100, t.hour() * 256 + d.day(), t.second() * 256 + t.minute()};
}
} // namespace

void PagesBase::write_clock_from_pickers(const std::array<int, 3>& codes)
{
    const auto* d = w<QDateEdit>("Date_pick");
    const auto* t = w<QTimeEdit>("Time_pick");
    if (!d || !t)
        return;
    const auto values = packed_clock(d->date(), t->time());
    for (int i = 0; i < 3; ++i) {
        // A packed value is never negative, so storing -1 first, without sending, makes the next
        // call see a change and write even when the pickers still hold the old value.
        aggiorna_valore(codes.at(std::size_t(i)), QStringLiteral("-1"), 0);
        aggiorna_valore(codes.at(std::size_t(i)), QString::number(values[std::size_t(i)]), 1);
    }
}

void PagesBase::set_clock_from_pc(int first_code)
{
    auto* b = w<QPushButton>("btdata");
    if (b)
        b->setEnabled(false);
    // Read once, so date and time belong to the same instant; two readings around midnight could
    // pair the old day with the new hour.
    const QDateTime now = clock_();
    const auto values = packed_clock(now.date(), now.time());
    // "Set" waits for the instrument, so the button comes back only once it
    // answered; the button turns green on its acknowledgement where the
    // build marks it.
    const auto& marks = state_.profile().ack_buttons;
    const auto mark = std::find_if(marks.begin(), marks.end(), [](const char* n) { return qstrcmp(n, "btdata") == 0; });
    // The position in ack_buttons counted from 1, so the third entry gives 3; 0 means the profile
    // does not list this button.
    const int ack = mark == marks.end() ? 0 : int(mark - marks.begin()) + 1;
    // The procedure lives on the stack, so wait() has to stay in this function: returning earlier
    // would destroy the write while it is under way.
    ClockWrite clock(engine_, model_, state_, first_code, values, true, nullptr, true, ack);
    clock.start();
    clock.wait(kClockWaitMs);
    if (b)
        b->setEnabled(true);
}

// Rewrites the listed fields with a new pattern and passes on their values. It stops with false at
// the first text that is not a number; the fields before it are already changed by then.
bool PagesBase::reformat(const std::vector<WeightField>& fields, const QString& pattern, bool hold_sends)
{
    for (const WeightField& f : fields) {
        auto* e = w<QLineEdit>(f.name);
        if (!e)
            continue;
        const auto x = as_number(e->text());
        if (!x)
            return false;
        {
            // Keeps the field's signals quiet while its text is replaced, so the new format does
            // not pass for an edit.
            const QSignalBlocker quiet(e);
            e->setText(format_float(pattern, *x));
        }
        // hold_sends holds back only fields whose send is 1; the others are still passed on with
        // their own flag. A negative code means the field is only reformatted.
        if (f.code >= 0 && !(hold_sends && f.send == 1))
            aggiorna_valore(f.code, without_points(e->text()), f.send);
    }
    return true;
}

} // namespace qv
