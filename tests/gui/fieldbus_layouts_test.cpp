// The communication page's table by fieldbus, against the page it lays out:
// a name the page does not have would be shown or hidden nowhere, and a
// fieldbus type of the factory options without a row would leave the page as
// the last type left it.
#include "gui/language_support.h"

#include "builds/fieldbus_layouts.h"
#include "builds/profile.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::test {
namespace {

TEST(FieldbusLayouts, NameOnlyControlsOfTheBuildsPageAndCoverEveryFittableFieldbus)
{
    for (Build b : {Build::A, Build::B, Build::C}) {
        SCOPED_TRACE(build_letter(b));
        AllWindows w(b);
        ASSERT_TRUE(w.started);
        WidgetRegistry& registry = w.form().widgets();
        const FieldbusLayouts& layouts = fieldbus_layouts(b);

        std::set<QString> models {QLatin1String(profile(b).default_prefix)};
        for (const FieldbusRow& row : layouts.rows) {
            SCOPED_TRACE(row.type);
            if (row.model)
                models.insert(QLatin1String(row.model));
            // A control in both lists would end as the order of the calls left it.
            std::set<std::string> named;
            for (const auto* list : {&row.shown, &row.hidden})
                for (const char* n : *list)
                    if (n) {
                        EXPECT_TRUE(registry.get(n)) << n;
                        EXPECT_TRUE(named.insert(n).second) << n << " named twice";
                    }
        }

        auto* hardware = registry.get<QComboBox>("cbhardware");
        ASSERT_TRUE(hardware);
        ASSERT_GT(hardware->count(), 1);
        for (const QString& model : models)
            for (int type = 0; type < hardware->count(); ++type)
                EXPECT_TRUE(fieldbus_row(layouts, type, model))
                    << model.toStdString() << " " << hardware->itemText(type).toStdString();
    }
}

} // namespace
} // namespace qv::test
