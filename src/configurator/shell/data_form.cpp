#include "shell/data_form.h"

#include "shell/main_window.h"
#include "shell/small_windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qv {

TFdata::TFdata(ConfiguratorState& state, MessageSink* sink, QObject* parent)
    : QObject(parent), state_(state), model_(state.build, sink, &state.versione), engine_(state, model_, port_)
{
    setObjectName("TFdata");
    port_.setObjectName("VaComm1");
    // Identification runs before any definition file names the registers.
    model_.set_reg_config(state.build == Build::B ? 9500 : 9000);
    model_.set_reg_setup(0);
}

TFdata::~TFdata()
{
    engine_.request_shutdown();
    engine_.wait_worker_stopped(3000);
}

bool TFdata::wait_queue_empty(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!engine_.queue_empty()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void TFdata::FormCreate(TForm1& form, TSplashScreen* splash, int slide_ms)
{
    if (state_.duplicate_instance)
        return;
    form.Loadfile();
    form.disable_pages();
    engine_.set_extra_timeout(0);
    engine_.start_worker();
    // Opening the configured port and the first connection are the
    // connection code's (impostacom); until it is wired the program starts
    // offline whatever `porta` says.
    if (splash) {
        const Impostazioni& fd = state_.fdati;
        splash->slide_to(QPoint(fd.f_left.toInt() + 195, fd.f_top.toInt() + 210), slide_ms);
    }
    form.current_page = 0;
    form.form_style(0);
    if (splash)
        splash->hide();
    form.show();
    form.FormShow();
}

} // namespace qv
