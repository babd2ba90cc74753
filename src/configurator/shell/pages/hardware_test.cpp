/*
 * Lays out the test controls on host page 11 and then connects them, so wire() can look up by name
 * what build() created. The three hardware buttons answer with a message, the slider passes a
 * level to the host, and the outputs go to the host's output test. Depending on the profile,
 * outputs are driven as a whole mask from two switches or toggled one bit at a time by clicks on
 * lamps, which arrive through the event filter.
 */
#include "shell/pages/hardware_test.h"

#include "shell/pages/pages_base.h"
#include "weighing/output_test.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace qv {

void HardwareTest::build()
{
    QWidget* page = pages_.host_.page(11);
    if (!page)
        return;
    const char* title = pages_.state_.profile().hardware.test_title;
    auto* automatic = kit::group(page, "GBautotest", title, QRect(16, 24, 180, 154));
    kit::button(automatic, "BtRS232", "RS232", QRect(14, 32, 150, 32));
    kit::button(automatic, "BTRS485", "RS485", QRect(14, 70, 150, 32));
    kit::button(automatic, "btmemory", "Memory", QRect(14, 108, 150, 32));

    auto* analog = kit::group(page, "GBanatest", "Analogic output", QRect(16, 186, 444, 84));
    auto* track = new QSlider(Qt::Horizontal, analog);
    track->setObjectName("TBAnalogtest");
    track->setRange(0, 100);
    track->setSingleStep(10);
    track->setPageStep(10);
    track->setTickInterval(10);
    track->setTickPosition(QSlider::TicksBelow);
    track->setGeometry(14, 36, 330, 34);
    kit::label(analog, kit::percent_text(0), 356, 40, 70, "lbanatest");
}

void HardwareTest::wire()
{
    PagesBase& p = pages_;
    // These tests cannot be run from here: saying "working" would vouch for
    // hardware nobody checked.
    const std::pair<const char*, const char*> checks[] = {
        {"BtRS232", "RS232: not verified"}, {"BTRS485", "RS485: not verified"}, {"btmemory", "Memory: not verified"}};
    // The lambda copies the pointer, not the string; the texts are literals, so they outlive the
    // local array.
    for (const auto& [name, text] : checks)
        if (auto* b = p.w<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [&p = pages_, text] {
                p.host_.ask(QCoreApplication::translate("qv", text), 2);
            });

    if (auto* track = p.w<QSlider>("TBAnalogtest"))
        connect(track, &QSlider::valueChanged, this, [&p = pages_, track](int v) {
            // Levels sit on the ticks: a drag between them snaps to the nearest.
            const int level = std::clamp((v + 5) / 10 * 10, 0, 100);
            // An off-tick value is never sent: 34 becomes 30 and 35 becomes 40, setValue() runs
            // this handler again with the snapped level, and that second pass updates the label
            // and the host.
            if (level != v) {
                track->setValue(level);
                return;
            }
            if (auto* l = p.w<QLabel>("lbanatest"))
                l->setText(kit::percent_text(level));
            p.host_.test_analogico(level);
        });

    if (p.state_.profile().hardware.output_state == OutputState::Switches) {
        // The switches are the mask. A click toggles its switch, whose state
        // change sends, and then sends the same mask once more.
        auto send_out = [&p = pages_] {
            const auto* s1 = p.w<QCheckBox>("SLOut1");
            const auto* s2 = p.w<QCheckBox>("SLOut2");
            // SLOut1 is worth 1 and SLOut2 is worth 2, so both checked give 3; a missing switch
            // counts as off.
            p.host_.output_test().send_mask((s1 && s1->isChecked() ? 1 : 0) + (s2 && s2->isChecked() ? 2 : 0));
        };
        for (const char* name : {"SLOut1", "SLOut2"})
            if (auto* s = p.w<QCheckBox>(name)) {
                connect(s, &QCheckBox::toggled, this, send_out);
                connect(s, &QCheckBox::clicked, this, send_out);
            }
    } else {
        for (int i = 1; i <= p.state_.profile().live.io.outputs; ++i)
            for (const QString& name : {QStringLiteral("LEDO%1").arg(i), QStringLiteral("lb_o%1").arg(i)})
                if (QWidget* lamp = p.any(name)) {
                    // Lamp and caption of one output share its bit, so a click on either does the
                    // same: output 3 gives 1 << 2, which is 4.
                    output_bits_.insert(lamp, 1 << (i - 1));
                    lamp->installEventFilter(this);
                }
    }
}

bool HardwareTest::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto bit = output_bits_.constFind(watched);
        // The cast is valid because the event type was tested first. A handled left release is
        // consumed; other buttons and unlisted objects take the default path.
        if (bit != output_bits_.constEnd() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pages_.host_.output_test().toggle(*bit);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv
