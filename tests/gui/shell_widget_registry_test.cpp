// The window's controls by name: registered once, found at once, a second
// control under a taken name reported, a destroyed one forgotten; and each
// control's caption as the page laid it out.
#include "shell/kit/widget_registry.h"
#include "shell/pages/layout_kit.h"

#include <QAction>
#include <QComboBox>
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

TEST(WidgetRegistry, EachControlKnowsTheCaptionItsPageLaidOutAndNoOther)
{
    QWidget window;
    auto* page = named<QGroupBox>(&window, "GB_2");
    kit::Rows rows {page, 10, 24, 160, 120, 30};
    QLineEdit* capacity = kit::edit_row(rows, "Maximum weight", "Eportata_max");
    QComboBox* division = kit::combo_row(rows, "Scale division", "CBUnit", {"1", "2"});
    QLineEdit* zero = kit::hidden_edit_row(rows, "Zero", "Ezero", "lbzero");
    // One caption for a row of controls side by side.
    QLabel* mode = kit::label(page, "Mode:", 10, 140, 96);
    auto* first = named<QComboBox>(page, "CBMode1");
    auto* second = named<QComboBox>(page, "CBMode2");
    WidgetRegistry::mark_caption(first, mode);
    WidgetRegistry::mark_caption(second, mode);
    // A label beside a field is no caption unless the page says so.
    kit::label(page, "Setpoint:", 10, 170, 96);
    auto* value = named<QLineEdit>(page, "EVal1");
    value->setGeometry(110, 170, 120, 26);

    WidgetRegistry registry(&window);
    EXPECT_EQ(registry.caption_of(capacity), nullptr); // known once collected
    registry.collect();
    const auto caption = [&](QWidget* w) {
        const QLabel* l = registry.caption_of(w);
        return l ? l->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(caption(capacity), "Maximum weight");
    EXPECT_EQ(caption(division), "Scale division");
    EXPECT_EQ(caption(zero), "Zero");
    EXPECT_EQ(caption(first), "Mode:");
    EXPECT_EQ(caption(second), "Mode:");
    EXPECT_EQ(caption(value), "(none)");

    delete first; // the caption stays its neighbour's
    EXPECT_EQ(caption(second), "Mode:");
    delete mode;
    EXPECT_EQ(caption(second), "(none)");
}

} // namespace
} // namespace qv::test
