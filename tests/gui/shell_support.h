#pragma once
// Helpers of the shell tests: a fake link that records what the window asks
// of it, and an answerer that deals with the modal boxes a call puts up.

#include "shell/app/configurator.h"
#include "link/link.h"
#include "support/qt_wait.h"
#include "platform/program_folder.h"
#include "shell/window/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>

namespace qv::test {

// A link that records what the window asks of it and acknowledges every
// request once the caller has returned, as an instrument on a quiet line would.
class FakeLink : public Link {
public:
    void set_extra_answer_time(int ms) override { calls << QStringLiteral("E%1").arg(ms); }
    bool open = false;
    bool shutdown = false;
    QStringList calls; // "X<argument>,<command>", "C<code>", "R<code>", "W<code>=<value>"

    RequestId read(int code) override { return record(QStringLiteral("R%1").arg(code)); }
    RequestId write(int code, const QString& value, RequestContext = {}) override
    {
        return record(QStringLiteral("W%1=%2").arg(code).arg(value));
    }
    RequestId write_entry(int entry, RequestContext = {}) override { return record(QStringLiteral("E%1").arg(entry)); }
    RequestId write_value(int entry, const codec::Value&, RequestContext = {}) override
    {
        return record(QStringLiteral("E%1").arg(entry));
    }
    RequestId command(quint32 argument, int command) override
    {
        return record(QStringLiteral("X%1,%2").arg(argument).arg(command));
    }
    RequestId command_tried_twice(quint32 argument, int command) override
    {
        return record(QStringLiteral("X%1,%2").arg(argument).arg(command));
    }
    RequestId config_command(int code, int = 0) override { return record(QStringLiteral("C%1").arg(code)); }
    RequestId read_record(int record_number, int) override { return record(QStringLiteral("Y%1").arg(record_number)); }
    RequestId write_record(int record_number, const QByteArray&) override
    {
        return record(QStringLiteral("K%1").arg(record_number));
    }
    RequestId probe(int wait_ms) override { return record(QStringLiteral("S%1").arg(wait_ms)); }
    RequestId read_once(int code, int) override { return record(QStringLiteral("R%1").arg(code)); }
    int unanswered() const override { return int(open_ids.size()); }
    bool is_open(RequestId id) const override { return open_ids.contains(id); }
    bool wait_answered(RequestId id, int ms) override
    {
        return wait_until([&] { return !is_open(id); }, ms);
    }
    bool wait_queue_empty(int) override { return true; }
    bool wait_transaction_over() override { return true; }
    bool connected() const override { return false; }
    quint64 connection_serial() const override { return 0; }
    quint64 poll_serial() const override { return 0; }
    bool port_open() const override { return open; }
    bool shutdown_begun() const override { return shutdown; }
    void request_shutdown() override { shutdown = true; }
    void read_configuration_again() override { calls << QStringLiteral("Q"); }
    bool pause(int) override { return !shutdown; }
    bool wait_worker_stopped(int) override { return true; }
    QString last_retry_text() const override { return {}; }

private:
    RequestId record(const QString& call)
    {
        calls << call;
        const RequestId id = ++next_;
        open_ids << id;
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                open_ids.removeAll(id);
                emit answered(Answer {id, Outcome::Acknowledged});
            },
            Qt::QueuedConnection);
        return id;
    }
    RequestId next_ = 0;
    QList<RequestId> open_ids;
};

// Answers modal boxes as they come up: the next answer is the objectName of
// the button to press, or "" to close the box with its close box. Message
// boxes of Qt are accepted. Each box's title and text are recorded.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::deque<QString> answers = {}) : answers_(std::move(answers))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    QStringList titles;
    QStringList texts;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_)
            return;
        // A modal window that asks its own questions over itself is no box.
        if (w->objectName() == QLatin1String("TForm_balancing"))
            return;
        last_ = w;
        titles << w->windowTitle();
        if (auto* mb = qobject_cast<QMessageBox*>(w)) {
            texts << mb->text();
            QTimer::singleShot(0, mb, &QMessageBox::accept);
            return;
        }
        auto* label = w->findChild<QLabel*>("lbquery");
        texts << (label ? label->text() : QString());
        const QString answer = answers_.empty() ? QString() : answers_.front();
        if (!answers_.empty())
            answers_.pop_front();
        QTimer::singleShot(0, w, [w, answer] {
            if (answer.isEmpty())
                w->close();
            else if (auto* b = w->findChild<QPushButton*>(answer))
                b->click();
        });
    }

    std::deque<QString> answers_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

} // namespace qv::test

namespace qv::test {

// A program folder and a runtime folder of the test's own: files beside the
// program and the single-instance lock stay out of the user's.
class ShellFolder {
public:
    // `languages`: the shipped language files lie beside the program, as
    // in the installation (a settings file then names English).
    explicit ShellFolder(bool languages = true)
    {
        saved_runtime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        set_program_folder(dir_.path());
        register_shell_resources();
        if (languages)
            install_languages();
    }
    ~ShellFolder()
    {
        set_program_folder({});
        if (saved_runtime_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved_runtime_);
    }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The shipped definition files in Config/, as the installation has them.
    void install_definitions() const
    {
        QDir().mkpath(dir_.filePath("Config"));
        for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
            QFile::copy(f.absoluteFilePath(), dir_.filePath("Config/" + f.fileName()));
    }
    // A settings file that opens `port` at 115200 baud, address 1.
    void write_settings_for(const QString& port, const QString& language = QStringLiteral("English")) const
    {
        write("QSetup.dat", (port + "\r\n115200\r\n" + language +
                             "\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n")
                                .toLocal8Bit());
    }
    // The shipped language files and flags, as the installation has them.
    void install_languages() const
    {
        for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/common")).entryInfoList(QDir::Files))
            QFile::copy(f.absoluteFilePath(), dir_.filePath(f.fileName()));
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(dir_.filePath(name)).absolutePath());
        QFile f(dir_.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

private:
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    QByteArray saved_runtime_;
};

} // namespace qv::test
