#pragma once
// A configurator window of one build connected to its simulated instrument,
// with the few things a page test does: find a control, type into a field
// and leave it, count the instrument's writes, read its parameters back.

#include "gui/shell_support.h"

#include "builds/bindings.h"
#include "engine/simulated_instrument.h"
#include "link/engine.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace qv::test {

class PagesWindow {
public:
    // `settings` are "NAME VALUE" pairs set in the instrument before it is connected.
    // `prepare` adds files of the test's own (definitions of programs not shipped).
    // `answers`: how the instrument words its answers from the first one on.
    PagesWindow(Build build, const char* family, int program, int release, const QStringList& settings,
                const std::function<void(ShellFolder&)>& prepare = {},
                sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : build_(build)
    {
        folder.install_definitions();
        if (prepare)
            prepare(folder);
        link = folder.file("ttyQV0");
        sim = start_simulator(family, program, release, 1, link, true, {answers});
        for (const QString& s : settings)
            if (sim)
                sim->control("set " + s);
        folder.write_settings_for(link);
    }
    ~PagesWindow()
    {
        if (configurator)
            configurator->finish();
        configurator.reset();
        sim.reset();
    }
    bool start()
    {
        configurator = std::make_unique<Configurator>(build_, false);
        return sim && configurator->start() && configurator->state.connected.load() &&
               configurator->state.read_complete.load();
    }
    template <class T = QWidget> T* get(const QString& name) const
    {
        return configurator->form->findChild<T*>(name);
    }
    QString text(const char* name) const { return get<QLineEdit>(name)->text(); }
    QString combo(const char* name) const { return get<QComboBox>(name)->currentText(); }
    QStringList items(const char* name) const
    {
        QStringList out;
        auto* box = get<QComboBox>(name);
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    bool shown(const char* name) const { return !get(name)->isHidden(); }
    // The technician types into a field and leaves it.
    void leave(const char* name, const QString& t)
    {
        auto* e = get<QLineEdit>(name);
        e->setText(t);
        emit e->editingFinished();
    }
    int writes()
    {
        return sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Write); });
    }
    // A little time for the link to pass what is queued and for the answers.
    void settle() { wait_until([] { return false; }, 300); }
    QString value(const char* name) { return sim->control(QStringLiteral("get ") + name); }
    // The instrument's value of `code` read again and put on the pages.
    void reread(int code)
    {
        Link& link = configurator->data->link();
        const RequestId id = link.read(code);
        wait_until([&] { return !link.is_open(id); }, 10000);
        settle();
    }
    // Sets a parameter in the instrument and reads it back into the pages.
    void reread(const char* name, int code, const QString& v)
    {
        sim->control(QStringLiteral("set %1 %2").arg(name, v));
        reread(code);
    }
    // The controls the build's bindings name that the window lacks: a
    // misspelt name would leave its parameter silently unshown.
    QStringList missing_bound_controls() const
    {
        QStringList missing;
        for (const bind::Bound& b : bind::binding_table(build_).all())
            for (const char* name : {b.binding->control, b.binding->mirror}) {
                if (!name)
                    continue;
                QStringList names {QString::fromLatin1(name)};
                if (b.binding->kind == bind::Kind::KeyLock && name == b.binding->control)
                    names = {names[0] + "1", names[0] + "2", names[0] + "3", names[0] + "4"};
                for (const QString& n : names)
                    if (!get(n))
                        missing << n;
            }
        return missing;
    }
    QString log()
    {
        QFile f(folder.file("logfile.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    ShellFolder folder;
    QString link;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<Configurator> configurator;

private:
    Build build_;
};

} // namespace qv::test
