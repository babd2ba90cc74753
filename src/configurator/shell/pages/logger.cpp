/*
 * Runs two loggers from the pages: one on the PC that samples the shown weight into a file, and
 * the instrument's own, whose mode is written as a parameter and whose memory can be downloaded.
 * For the PC logger, build_pc_logger() fills the controls from the saved settings before
 * wire_pc_logger() connects them, so loading does not write back. For the instrument, user changes
 * go out through aggiorna_valore(), while apply() shows a received value with signals blocked.
 * Both directions share logger_offset_ to turn a type box index into a parameter value.
 */
#include "shell/pages/logger.h"

#include "link/link.h"
#include "model/settings.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/kit/page_values.h"
#include "shell/pages/pages_base.h"
#include "weighing/memory_download.h"
#include "weighing/pc_logger.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

namespace qv {

void DataLogger::build_pc_logger(QRect where, const char* title)
{
    QWidget* page = pages_.host_.page(12);
    if (!page)
        return;
    const Impostazioni& fd = pages_.host_.settings();
    auto* g = kit::group(page, "GB_DLPC", title, where);
    g->setCheckable(true);
    kit::label(g, "File:", 10, 30, 60);
    auto* file = new QLineEdit(fd.logfilename, g);
    file->setObjectName("Elogfile");
    file->setReadOnly(true);
    file->setGeometry(70, 28, 250, 26);
    kit::button(g, "btlogfile", "Browse", QRect(326, 26, 90, 30));
    kit::Rows r {g, 10, 66, 150, 150, 32};
    auto* interval = kit::edit_row(r, "Log Interval (S):", QStringLiteral("eintervalPC"));
    interval->setText(fd.loginterval);
    auto* rule = kit::combo_row(r, "Stop:", QStringLiteral("CBtipologPC"),
                                kit::items({"Manual control", "Number of Logs", "Time based"}));
    auto* limit = kit::edit_row(r, "Duration:", QStringLiteral("ElogstopPC"), "lbstopPC");
    limit->setText(fd.lognum);
    kit::label(g, QCoreApplication::translate("qv", "Numbers of log:") + QStringLiteral(" 0"), 10, r.y + 4, 300,
               "LbPClogcount");
    kit::button(g, "btStartPC", "START", QRect(320, 66, 100, 32));
    // Nothing runs yet, so STOP starts disabled; running_controls() swaps it with START later.
    kit::button(g, "btStopPC", "STOP", QRect(320, 104, 100, 32))->setEnabled(false);
    bool ok = false;
    const int mode = fd.logmode.trimmed().toInt(&ok);
    // A saved mode that is not a number or lies outside the list falls back to manual control: "2"
    // selects the time rule, while "7" or an empty text selects index 0.
    rule->setCurrentIndex(ok && mode >= 0 && mode < rule->count() ? mode : 0);
    // The check state is the saved one; its handler runs once wired.
    g->setChecked(fd.logactive.trimmed() == QLatin1String("1"));
}

// Creates the logger and connects it to the controls; without the group built earlier it does
// nothing. The pages object is the context of the lambda connections, so they end with it. The
// file name, interval, limit, rule and active state are copied into the settings as they change.
void DataLogger::wire_pc_logger()
{
    auto* g = pages_.w<QGroupBox>("GB_DLPC");
    if (!g)
        return;
    PagesBase& p = pages_;
    pc_logger_ = new PcLogger(
        p.host_.log_timer(),
        [&p = pages_] {
            PcLogger::Sample s;
            // A sample counts as online when the link is connected, offline mode is off and the
            // port has not been released. The weight is the text on the page, so the log gets what
            // the user sees.
            s.online = p.state_.connected.load() && !p.state_.offline_mode.load() && !p.state_.port_released.load();
            if (auto* shown = p.w<QLabel>("LbPeso"))
                s.weight = shown->text();
            s.cells = p.logged_cells();
            return s;
        },
        [] { return QDateTime::currentDateTime(); }, &p);
    auto tr = [](const char* t) { return QCoreApplication::translate("qv", t); };
    // Called without an argument it also clears an earlier error: the text loses its suffix and
    // the red style is reset. That is why the counted and recovered signals share it.
    auto show_count = [this, tr](const QString& trouble = {}) {
        if (auto* l = pages_.w<QLabel>("LbPClogcount")) {
            l->setText(tr("Numbers of log:") + u' ' + QString::number(pc_logger_->counter()) +
                       (trouble.isEmpty() ? QString() : QStringLiteral(" - ") + trouble));
            l->setStyleSheet(trouble.isEmpty() ? QString() : QStringLiteral("color: red;"));
        }
    };
    auto running_controls = [&p = pages_](bool running) {
        for (const char* n : {"btStartPC", "eintervalPC", "CBtipologPC", "btlogfile"})
            if (QWidget* x = p.any(QLatin1String(n)))
                x->setEnabled(!running);
        if (QWidget* stop = p.any(QStringLiteral("btStopPC")))
            stop->setEnabled(running);
    };
    auto verify = [this] {
        if (auto* f = pages_.w<QLineEdit>("Elogfile"))
            pc_logger_->verify_logfile(f->text());
    };
    QObject::connect(pc_logger_, &PcLogger::counted, &p, [show_count] { show_count(); });
    QObject::connect(pc_logger_, &PcLogger::recovered, &p, [show_count] { show_count(); });
    QObject::connect(pc_logger_, &PcLogger::writeFailed, &p, [show_count, tr](const QString& error) {
        show_count(tr("cannot write, retrying") + QStringLiteral(" (") + error + u')');
    });
    // The controls are unlocked from this signal, not from the STOP button, so a stop from any
    // source that emits it restores them too.
    QObject::connect(pc_logger_, &PcLogger::stopped, &p, [running_controls] { running_controls(false); });

    QObject::connect(g, &QGroupBox::toggled, &p, [this, &p = pages_, verify](bool on) {
        p.host_.settings().logactive = on ? QStringLiteral("1") : QStringLiteral("0");
        if (on)
            verify();
        else
            pc_logger_->stop(); // logging on behind a greyed group would be a silent logger
    });
    if (auto* f = p.w<QLineEdit>("Elogfile"))
        QObject::connect(f, &QLineEdit::textChanged, &p,
                         [&p = pages_](const QString& t) { p.host_.settings().logfilename = t; });
    if (auto* b = p.w<QPushButton>("btlogfile"))
        QObject::connect(b, &QPushButton::clicked, &p, [&p = pages_, verify] {
            auto* f = p.w<QLineEdit>("Elogfile");
            const QString folder = f && !f->text().isEmpty() ? QFileInfo(f->text()).absolutePath() : QString();
            const QString chosen =
                p.host_.choose_file(true, folder, QStringLiteral("LogFile(*.csv)|*.csv"), QStringLiteral("csv"));
            // setText() stores the new name in the settings through the handler above before
            // verify() reads the field. A cancelled dialog keeps the old name, which is then
            // verified again.
            if (!chosen.isEmpty() && f)
                f->setText(chosen);
            verify();
        });
    if (auto* e = p.w<QLineEdit>("eintervalPC"))
        QObject::connect(e, &QLineEdit::editingFinished, &p, [&p = pages_, e] {
            // A valid interval is rewritten in the "0.0" format; other text stays as typed and is
            // saved as it is, then refused when START parses it.
            if (const auto v = PcLogger::parse_interval(e->text()))
                e->setText(format_float(QStringLiteral("0.0"), *v));
            p.host_.settings().loginterval = e->text();
        });
    if (auto* e = p.w<QLineEdit>("ElogstopPC"))
        QObject::connect(e, &QLineEdit::editingFinished, &p,
                         [&p = pages_, e] { p.host_.settings().lognum = e->text(); });
    // Manual control needs no limit, so index 0 hides the field and its caption. Otherwise the
    // caption names the unit: seconds for index 2, a number of logs for index 1.
    auto rule_changed = [&p = pages_, tr](int index) {
        p.host_.settings().logmode = QString::number(index);
        p.set_visible({"ElogstopPC", "lbstopPC"}, index != 0);
        if (auto* l = p.w<QLabel>("lbstopPC"))
            l->setText(index == 2 ? tr("Seconds") : tr("Number of logs"));
    };
    if (auto* c = p.w<QComboBox>("CBtipologPC")) {
        QObject::connect(c, &QComboBox::currentIndexChanged, &p, rule_changed);
        // The saved index was set before this connection existed, so the handler is run once by
        // hand to bring the limit field into line.
        rule_changed(c->currentIndex());
    }
    if (auto* b = p.w<QPushButton>("btStartPC"))
        QObject::connect(b, &QPushButton::clicked, &p, [this, &p = pages_, running_controls, show_count] {
            const auto* f = p.w<QLineEdit>("Elogfile");
            const auto* c = p.w<QComboBox>("CBtipologPC");
            const auto* e = p.w<QLineEdit>("eintervalPC");
            const auto* l = p.w<QLineEdit>("ElogstopPC");
            if (!f || !c || !e || !l)
                return;
            const ConfiguratorState& state = p.state_;
            // Clamping turns an index of -1, an empty selection, into 0, which is manual control.
            // The decimal separator is the system's where the profile asks for it, otherwise a
            // dot.
            const PcLogger::Settings settings {
                f->text(), e->text(), PcLogger::StopRule(std::clamp(c->currentIndex(), 0, 2)), l->text(),
                state.profile().reads_system_decimal_separator ? state.system_decimal_separator : QChar(u'.')};
            if (settings.file.trimmed().isEmpty()) {
                p.host_.ask(QStringLiteral("File not Found!"), 1);
                return;
            }
            // Checked before the overwrite question: a refused start must not cost the file.
            if (!PcLogger::parse_interval(settings.interval) ||
                (settings.rule != PcLogger::StopRule::Manual && !PcLogger::parse_limit(settings.limit))) {
                p.host_.ask(QStringLiteral("Invalid number!"), 1);
                return;
            }
            // The question is asked only when the file exists. A "no" does not cancel the start;
            // it passes truncate as false.
            const bool truncate =
                QFileInfo::exists(settings.file) && p.host_.ask(QStringLiteral("File exist, overwrite it?"), 0);
            if (pc_logger_->start(settings, truncate) != PcLogger::Refusal::None) {
                p.host_.ask(QStringLiteral("File not Found!"), 1);
                return;
            }
            // Reached only after an accepted start, so a refusal leaves START and the fields
            // usable.
            running_controls(true);
            show_count();
        });
    if (auto* b = p.w<QPushButton>("btStopPC"))
        QObject::connect(b, &QPushButton::clicked, pc_logger_, &PcLogger::stop);
    // A group already checked when it was built raised no toggled signal here, so its file is
    // verified now.
    if (g->isChecked())
        verify();
}

void DataLogger::wire(int code)
{
    PagesBase& p = pages_;
    // Kept in a member because the handlers below send with it long after this call returns.
    logger_code_ = code;
    if (auto* c = p.w<QComboBox>("cblogtype"))
        p.on_change(c, [this, &p = pages_, c] {
            // The offset shifts the box index to the instrument's value: with an offset of 1,
            // index 0 is sent as "1". apply() subtracts the same offset on the way back.
            p.aggiorna_valore(logger_code_, QString::number(c->currentIndex() + logger_offset_), 1);
            p.enable_interval();
        });
    if (auto* g = p.w<QGroupBox>("GB_DLKRV"))
        QObject::connect(g, &QGroupBox::toggled, &p, [this](bool on) { on_logger_switch(on); });
    if (auto* b = p.w<QPushButton>("btSave"))
        QObject::connect(b, &QPushButton::clicked, &p, [this] { save_logger_memory(); });
}

// Asks for a file, confirms it, then hands a started download to its own window. Each refusal
// returns before the download object exists, so neither the file nor the port is touched by then.
void DataLogger::save_logger_memory()
{
    PageHost& host = pages_.host_;
    // The dialogs may take a while: nothing goes to the instrument meanwhile.
    const TrafficHold hold = pages_.engine_.hold_traffic();
    Impostazioni& fd = host.settings();
    const QString path = host.choose_file(true, fd.directory, QStringLiteral("Datalog(*.csv)|*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // The folder is remembered even if one of the next questions is answered with no.
    fd.directory = QFileInfo(path).absolutePath();
    if (!host.ask(QCoreApplication::translate("qv", "Are you sure to save the file:") + QStringLiteral("\r\n") + path
                      + QStringLiteral(" ?"),
                  0))
        return;
    if (QFileInfo::exists(path) && !host.ask(QCoreApplication::translate("qv", "File exist, overwrite it?"), 0))
        return;
    // The pages may go before the window does: a loan ended then has no
    // port left to give back.
    QPointer<PagesBase> self(&pages_);
    auto download = std::make_unique<MemoryDownload>(path, [self](bool on) {
        if (self)
            self->host_.lend_port(on);
    });
    // On failure the unique_ptr destroys the download as the function returns, and no window
    // opens.
    if (!download->start()) {
        host.ask(QCoreApplication::translate("qv", "The file cannot be written:") + QLatin1Char(' ') + path, 1);
        return;
    }
    auto* button = pages_.w<QPushButton>("btSave");
    QWidget* owner = button ? button->window() : nullptr;
    // The window takes over the download. show() does not wait for the window to close, so this
    // function returns while the window is open, and its modality is what blocks the rest of the
    // application.
    auto* logger = new TFlogrx(std::move(download), owner);
    logger->setWindowModality(Qt::ApplicationModal);
    logger->show();
}

// Shows a value received from the instrument. Text that is not an integer, or a missing control,
// leaves the page as it was.
void DataLogger::apply(const QString& v)
{
    PagesBase& p = pages_;
    const auto n = p.integer_of(v);
    auto* type = p.w<QComboBox>("cblogtype");
    auto* group = p.w<QGroupBox>("GB_DLKRV");
    if (!n || !type || !group)
        return;
    // Zero means switched off and maps to index 0 without the offset; otherwise value 3 with an
    // offset of 1 gives index 2. The range is checked before any control changes, so a bad value
    // cannot leave the group half updated.
    const int index = *n != 0 ? int(*n) - logger_offset_ : 0;
    if (index < 0 || index >= type->count())
        return p.fail(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Without the blockers, setting the box and the group would run the user handlers and send the
    // received value back to the instrument.
    const QSignalBlocker quiet_type(type);
    const QSignalBlocker quiet_box(group);
    if (*n == 0)
        p.set_visible({"cbloginterval", "lbloginterval"}, false);
    // The group's box greys or restores all its children; the three that
    // the logger's state decides are set explicitly after it.
    group->setChecked(*n != 0);
    enable_logger_controls(*n != 0);
    type->setCurrentIndex(index);
    p.enable_interval();
}

// Shared by apply() and on_logger_switch(), so a received state and a user's click enable the same
// controls.
void DataLogger::enable_logger_controls(bool on)
{
    pages_.set_enabled({"cblogtype", "cblogtrigger", "btSave"}, on);
}


// Answers a user's click on the group. Switching off hides the interval and writes "0"; switching
// on writes "1" and then brings the type box and the interval into line.
void DataLogger::on_logger_switch(bool on)
{
    PagesBase& p = pages_;
    enable_logger_controls(on);
    if (!on) {
        p.set_visible({"cbloginterval", "lbloginterval"}, false);
        p.aggiorna_valore(logger_code_, QStringLiteral("0"), 1);
        return;
    }
    p.aggiorna_valore(logger_code_, QStringLiteral("1"), 1);
    // Switched on, the instrument logs singly: the type box says so.
    if (auto* type = p.w<QComboBox>("cblogtype")) {
        const QSignalBlocker quiet(type);
        // The index is the one that stands for value 1: 0 with an offset of 1, or 1 with an offset
        // of 0. The signal is blocked because the value has just been sent.
        type->setCurrentIndex(1 - logger_offset_);
    }
    p.enable_interval();
}

// Decides from the fitted memory, the program number and metric mode which memory controls are
// visible. Index 1 of cbmemory counts as alibi, and a missing box counts as no alibi. A program
// listed in programs_without_memory has no memory.
void DataLogger::update_memory_fields()
{
    PagesBase& p = pages_;
    const HardwareRules& rules = p.state_.profile().hardware;
    const auto* type = p.w<QComboBox>("cbmemory");
    const bool alibi = type && type->currentIndex() == 1;
    const auto& none = rules.programs_without_memory;
    const bool has_memory = std::find(none.begin(), none.end(), p.state_.version.program_number) == none.end();
    // An alibi memory in metric mode keeps the legal record: it can only be
    // erased. In free mode it is the instrument's logger.
    p.set_visible({"GB_DLKRV"}, has_memory && alibi && !p.metric());
    p.set_visible({"BT_Delmem"}, alibi && p.metric());
    // Where the profile does not set this rule, the visibility of gb_memory is left untouched.
    if (rules.memory_group_follows)
        p.set_visible({"gb_memory"}, has_memory);
    p.enable_interval();
}

// The type box's second item is the one with an interval, unless the build says otherwise.
void PagesBase::enable_interval()
{
    // Without a type box the interval and its caption are hidden.
    const auto* type = w<QComboBox>("cblogtype");
    set_visible({"cbloginterval", "lbloginterval"}, type && type->currentIndex() == 1);
}

} // namespace qv
