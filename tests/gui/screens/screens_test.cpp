// The setup window kept on the screen it stands on, with three offscreen
// screens side by side: 1200 by 700, 1200 by 600 and 1000 by 700.

#include "gui/shell_support.h"
#include "shell/window/main_window.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FakeLink;
using test::ShellFolder;

// The form is declared last because its constructor takes the other three: members are built in
// declaration order and destroyed in reverse, so they exist before it and outlive it.
struct Window {
    explicit Window(Build b) : state(b), form(state, settings, link, Branding {}) {}
    ConfiguratorState state;
    Impostazioni settings;
    FakeLink link;
    TForm1 form;
};

TEST(KeepOnScreen, TheMultiCellBuildPullsTheWindowBackInsideItsOwnScreen)
{
    // The positions below hold only for the three screens that main() configures.
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    struct Case {
        const char* what;
        QPoint at;
        QPoint kept;
    };
    // With a 930 by 630 window, y = 200 would end at 830 on the 700-high screen, so y becomes 700
    // - 630 - 50 = 20. On the 600-high screen the window doesn't fit, so y stops at 0. At x = 2900
    // it would end at 3830, past 3400, so x becomes 3400 - 930 - 50 = 2420. The last ends at 3380
    // and 660, inside its screen, and stays although less than 50 remains.
    const Case cases[] = {
        {"past the bottom of 700: 50 above it", {100, 200}, {100, 20}},
        {"past the bottom of 600: no higher than its top", {1300, 100}, {1300, 0}},
        {"past the right of the third screen: back on it", {2900, 200}, {2420, 20}},
        {"inside the third screen: where it was", {2450, 30}, {2450, 30}},
    };
    for (const Case& c : cases) {
        ShellFolder folder;
        Window w(Build::C);
        w.form.form_style(0);
        w.form.move(c.at);
        w.form.show();
        ASSERT_TRUE(test::wait_until([&] { return w.form.windowHandle() && w.form.windowHandle()->isExposed(); }, 10000));
        // Moved again once exposed, so the starting point doesn't depend on where showing put the
        // window.
        w.form.move(c.at);
        ASSERT_TRUE(test::wait_until([&] { return w.form.pos() == c.at; }, 10000)) << c.what;
        // The switch to style 1 is the step under test: the position is reached before it and
        // compared after it.
        w.form.form_style(1);
        // The expected positions are worked out from this size; another size would make them
        // meaningless.
        ASSERT_EQ(w.form.size(), QSize(930, 630)) << c.what;
        EXPECT_TRUE(test::wait_until([&] { return w.form.pos() == c.kept; }, 10000))
            << c.what << ": at " << w.form.pos().x() << ',' << w.form.pos().y();
        w.form.hide();
    }
}

} // namespace
} // namespace qv

int main(int argc, char** argv)
{
    // The offscreen platform reads its screens from a file.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(R"({"windowFrameMargins": false, "screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1200, "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "short", "x": 1200, "y": 0, "width": 1200, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 2400, "y": 0, "width": 1000, "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing flushes the text to disk before the platform plugin reads it.
    f.close();
    // Must precede the QApplication, whose constructor loads the platform plugin and with it the
    // screens.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
