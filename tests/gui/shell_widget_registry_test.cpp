// The window's controls by name: registered once, found at once, a second
// control under a taken name reported, a destroyed one forgotten.
#include "shell/kit/widget_registry.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

template <class T> T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

TEST(WidgetRegistry, FindsEveryNamedControlOnceCollected)
{
    QWidget window;
    window.setObjectName("TForm1");
    auto* page = named<QGroupBox>(&window, "GB_1");
    auto* edit = named<QLineEdit>(page, "efs");
    auto* caption = new QLabel(page); // no name: nobody looks it up
    auto* action = new QAction(&window);
    action->setObjectName("Connect1");
    WidgetRegistry registry(&window);
    registry.collect();

    EXPECT_EQ(registry.get("TForm1"), &window);
    EXPECT_EQ(registry.get<QGroupBox>("GB_1"), page);
    EXPECT_EQ(registry.get<QLineEdit>("efs"), edit);
    EXPECT_EQ(registry.get<QAction>("Connect1"), action);
    EXPECT_EQ(registry.get<QLabel>("efs"), nullptr); // the name, but not that kind
    EXPECT_EQ(registry.get("nothing"), nullptr);
    EXPECT_EQ(registry.size(), 4);
    (void)caption;

    // Controls added later are found once announced, and only then.
    auto* late = named<QLineEdit>(page, "efsB");
    EXPECT_EQ(registry.get("efsB"), nullptr);
    registry.collect(page);
    EXPECT_EQ(registry.get("efsB"), late);
    EXPECT_TRUE(registry.duplicates().isEmpty()); // collecting again is no second registration
}

TEST(WidgetRegistry, ASecondControlUnderATakenNameIsReportedAndTheFirstKeepsIt)
{
    QWidget window;
    auto* single = named<QTabWidget>(&window, "Tab_Cal");
    auto* two_channel = named<QGroupBox>(&window, "GB_21");
    auto* copy = named<QTabWidget>(two_channel, "Tab_Cal");
    WidgetRegistry registry(&window);
    registry.collect();

    EXPECT_EQ(registry.duplicates(), QStringList {"Tab_Cal"});
    EXPECT_EQ(registry.get("Tab_Cal"), single);
    EXPECT_EQ(registry.all<QTabWidget>("Tab_Cal"), (QList<QTabWidget*> {single, copy}));
    auto* third = named<QLabel>(&window, "Tab_Cal");
    EXPECT_FALSE(registry.add(third));
    EXPECT_EQ(registry.duplicates(), QStringList {"Tab_Cal"}); // each name reported once

    // A name meant for two pages is kept on both without a report; others still are.
    WidgetRegistry meant(&window);
    meant.allow_shared("Tab_Cal");
    named<QLabel>(&window, "GB_21");
    meant.collect();
    EXPECT_EQ(meant.duplicates(), QStringList {"GB_21"});
    EXPECT_EQ(meant.all<QTabWidget>("Tab_Cal"), (QList<QTabWidget*> {single, copy}));
}

TEST(WidgetRegistry, ADestroyedControlIsForgottenAndItsNameFreed)
{
    QWidget window;
    auto* first = named<QLabel>(&window, "lbSupply");
    auto* page = named<QGroupBox>(&window, "GB_2");
    named<QLineEdit>(page, "Ezero");
    auto* second = named<QLabel>(page, "lbSupply");
    WidgetRegistry registry(&window);
    registry.collect();
    ASSERT_EQ(registry.get("lbSupply"), first);

    delete first; // the copy under the same name takes over
    EXPECT_EQ(registry.get("lbSupply"), second);
    delete page; // with its children
    EXPECT_EQ(registry.get("GB_2"), nullptr);
    EXPECT_EQ(registry.get("Ezero"), nullptr);
    EXPECT_EQ(registry.get("lbSupply"), nullptr);
    EXPECT_EQ(registry.size(), 0);

    // The name is free for a control built again.
    auto* again = named<QLineEdit>(&window, "Ezero");
    EXPECT_TRUE(registry.add(again));
    EXPECT_EQ(registry.get("Ezero"), again);
}

} // namespace
} // namespace qv::test
