// Live controls that cannot be seen while the instrument is polled (the home
// display under the page bar, a calibration page copy on a hidden page):
// shown again, they show the last poll's value on the screen itself, that
// is in what the window last painted, not only in the control's text. The
// bar over the display is not repainted for it meanwhile.

#include "gui/pages_window.h"

#include "shell/kit/widget_registry.h"
#include "shell/window/main_window.h"
#include "support/qt_wait.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::wait_until;

class UnseenWindow : public test::PagesWindow {
public:
    UnseenWindow() : PagesWindow(Build::A, "KRV", 1, 12, {}) {}
    TForm1& form() const { return *configurator->form; }
    QString text(const QWidget* w) const
    {
        if (auto* l = qobject_cast<const QLabel*>(w))
            return l->text();
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            return e->text();
        return QStringLiteral("<none>");
    }
    QRect on_window(const QWidget* w) const { return QRect(w->mapTo(&form(), QPoint(0, 0)), w->size()); }
    // What the window last painted where the control lies.
    QImage painted(const QWidget* w) const
    {
        const QRect r = on_window(w);
        return form().screen()->grabWindow(form().winId(), r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    // What the window paints there from what its controls hold now.
    QImage fresh(const QWidget* w) const
    {
        const QRect r = on_window(w);
        QImage image(r.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        form().render(&image, QPoint(), QRegion(r));
        return image;
    }
    // The control holds `value` and the screen shows what it holds.
    bool shows(const QWidget* w, const QString& value) const { return text(w) == value && painted(w) == fresh(w); }
    // A poll with the instrument's load at `load` has been shown.
    bool polled_at(qint64 load) const { return form().live_data().net[0] == load; }
};

TEST(LiveUnseen, ShownAgainAControlShowsTheLastPollNotTheOneBeforeItWentOutOfSight)
{
    struct Case {
        const char* name;
        const char* control;
        std::function<void(TForm1&)> conceal, reveal;
        // The control's text for the poll just shown.
        std::function<QString(const UnseenWindow&)> expected;
        bool under_the_bar;
    };
    const auto weight = [](const UnseenWindow& w) { return QString::number(*w.form().live_data().net[0]); };
    const auto points = [](const UnseenWindow& w) { return QString::number(*w.form().live_data().points[0]); };
    const Case cases[] = {
        {"home display under the page bar", "LbPeso", [](TForm1& f) { f.show_nav_bar(false); },
         [](TForm1& f) { f.hide_nav_bar(false); }, weight, true},
        {"calibration page copy while home", "Epunti",
         [](TForm1& f) {
             f.AbilPannel(0);
             f.form_style(0);
         },
         [](TForm1& f) {
             f.form_style(1);
             f.AbilPannel(1);
         },
         points, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnseenWindow w;
        ASSERT_TRUE(w.start());
        TForm1& form = w.form();
        QWidget* control = w.get(c.control);
        ASSERT_TRUE(control);
        w.sim->control("noise 0");
        // In sight, with the first load.
        c.reveal(form);
        form.hide_nav_bar(false);
        w.sim->control("load 1200");
        ASSERT_TRUE(wait_until([&] { return w.polled_at(1200) && w.shows(control, c.expected(w)); }, 10000))
            << w.text(control).toStdString();
        const QString before = w.text(control);

        c.conceal(form);
        ASSERT_TRUE(wait_until([&] { return !control->isVisible() || form.covered(control); }, 10000));
        // The bar in front of the display repaints for nothing under it.
        int bar_paints = 0;
        struct PaintCount : QObject {
            int* n;
            explicit PaintCount(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } count(&bar_paints);
        if (c.under_the_bar) {
            form.SP1->installEventFilter(&count);
            // Its own paint as it comes in front.
            ASSERT_TRUE(wait_until([&] { return bar_paints > 0; }, 10000));
            bar_paints = 0;
        }
        // Two polls' loads while out of sight; the second is the one to show.
        w.sim->control("load 2400");
        ASSERT_TRUE(wait_until([&] { return w.polled_at(2400); }, 10000));
        w.sim->control("load 3600");
        ASSERT_TRUE(wait_until([&] { return w.polled_at(3600); }, 10000));
        form.SP1->removeEventFilter(&count);
        if (c.under_the_bar) {
            EXPECT_EQ(bar_paints, 0);
        }
        const QString last = c.expected(w);
        ASSERT_NE(last, before);

        c.reveal(form);
        ASSERT_TRUE(control->isVisible() && !form.covered(control));
        // At once, before another poll comes in; then on the screen.
        EXPECT_EQ(w.text(control), last);
        EXPECT_TRUE(wait_until([&] { return w.painted(control) == w.fresh(control); }, 10000))
            << "holds " << w.text(control).toStdString();
    }
}

// The panel finds its controls once: one made again under its name (a page
// rebuilt) is the one it fills from then on.
TEST(LiveUnseen, AControlMadeAgainUnderItsNameIsFilled)
{
    UnseenWindow w;
    ASSERT_TRUE(w.start());
    TForm1& form = w.form();
    w.sim->control("noise 0");
    w.sim->control("load 1500");
    QWidget* old = w.get("Epunti");
    ASSERT_TRUE(old);
    ASSERT_TRUE(wait_until([&] { return w.polled_at(1500) && !w.text(old).isEmpty(); }, 10000));
    QWidget* group = old->parentWidget();
    const QRect place = old->geometry();
    delete old;
    auto* again = new QLabel(group);
    again->setObjectName("Epunti");
    again->setGeometry(place);
    form.widgets().add(again);
    form.form_style(1);
    form.AbilPannel(1);
    w.sim->control("load 2500");
    EXPECT_TRUE(wait_until([&] {
        return w.polled_at(2500) && again->text() == QString::number(*form.live_data().points[0]);
    }, 10000)) << again->text().toStdString();
}

} // namespace
} // namespace qv
