#include "shell/app/configurator.h"

#include "model/app_log.h"
#include "platform/quit_on_signal.h"
#include "shell/app/data_form.h"
#include "shell/app/form_link_view.h"
#include "shell/window/main_window.h"
#include "shell/dialogs/search_window.h"
#include "shell/window/small_windows.h"

#include <exception>

// Resources of a static library are registered by hand.
static void init_shell_resources()
{
    Q_INIT_RESOURCE(shell);
}

namespace qv {

void register_shell_resources()
{
    static const bool once = (init_shell_resources(), true);
    (void)once;
}

void log_global_error(const QString& text)
{
    scrivi_log(QStringLiteral("Application: Global error ") + text);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& ex) {
        log_global_error(QString::fromLocal8Bit(ex.what()));
    } catch (...) {
        log_global_error(QStringLiteral("unknown exception"));
    }
    return false;
}

Configurator::Configurator(Build build, bool animate) : state(build), animate_(animate)
{
    register_shell_resources();
}

Configurator::~Configurator()
{
    // The window before the link it talks to.
    form.reset();
    data.reset();
    splash.reset();
}

bool Configurator::start()
{
    // The splash reads the branding when it first shows, before the window exists.
    splash = std::make_unique<TSplashScreen>();
    branding = read_branding(state.build);
    state.product_name = branding.product_name;
    splash->set_product_name(branding.product_name);
    if (const SplashColours& own = state.profile().splash; own.from >= 0 && own.to >= 0)
        splash->set_caption_colours(from_colour_value(own.from), from_colour_value(own.to));
    if (branding.caption_from && branding.caption_to)
        splash->set_caption_colours(from_colour_value(*branding.caption_from), from_colour_value(*branding.caption_to));
    if (branding.shape_colour)
        splash->set_shape_colour(from_colour_value(*branding.shape_colour));
    splash->fade_in(animate_ ? 400 : 0);

    data = std::make_unique<TFdata>(state, settings, nullptr);
    form = std::make_unique<TForm1>(state, settings, data->link(), branding);
    data->model().set_sink(form.get());
    if (!form->FormCreate()) {
        splash->hide();
        return false;
    }
    // A termination signal while the splash came up found no window to end:
    // end now, before any connection, with the settings written and logged.
    if (termination_requested()) {
        finish();
        splash->hide();
        return false;
    }
    form->set_splash(splash.get());
    data->FormCreate(*form, splash.get(), animate_ ? 500 : 0);
    search = new TFSearch(*form, *form, state, settings, *data->connection(), data->link(), data->model());
    data->view()->set_search(search);
    search->cercacom(); // the port list is there before the window first shows
    QObject::connect(form.get(), &TForm1::searchRequested, search, &TFSearch::open_centred);
    form->set_splash(nullptr);
    splash.reset();
    return true;
}

void Configurator::finish()
{
    if (form)
        form->shutdown_unattended();
}

} // namespace qv
