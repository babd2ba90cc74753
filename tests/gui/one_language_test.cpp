// Each build in one language at a time, as a technician meets it: offline
// with every window it has open, then connected to the simulated instrument
// with every page in turn. No text shown may be one of the other language.

#include "gui/shown_texts.h"

#include "link/port_list.h"
#include "shell/dialogs/balancing_window.h"
#include "shell/pages/c/pages_c.h"
#include "shell/window/small_windows.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AllWindows;
using test::ShownText;
using test::Vocabulary;
using test::wait_until;

using Case = test::LanguageCase;

class OneLanguage : public ::testing::TestWithParam<Case> {
protected:
    bool english() const { return QLatin1String(GetParam().language) == QLatin1String("English"); }
    // The message as the chosen language's file gives it.
    QString message(const char* english_text) const
    {
        return english() ? QString::fromUtf8(english_text)
                         : test::shipped_language("Italiano").resources.value(QString::fromUtf8(english_text));
    }
    // Every text of `texts` the other language's file owns, one a line. A
    // name or a word both languages write alike is its own translation in
    // the files and never counts; nothing else needs to be let through.
    QStringList foreign(const std::vector<ShownText>& texts) const
    {
        const QSet<QString>& other = english() ? vocabulary_.only_italian : vocabulary_.only_english;
        QStringList out;
        for (const ShownText& t : texts)
            for (const QString& part : test::parts_of(t.text))
                if (other.contains(part))
                    out << t.where + u'=' + t.text;
        out.removeDuplicates();
        out.sort();
        return out;
    }
    static std::string listed(const QStringList& l) { return l.join(u'\n').toStdString(); }

    const Vocabulary vocabulary_ = Vocabulary::shipped();
};

TEST_P(OneLanguage, OfflineEveryWindowShowsTheChosenLanguage)
{
    const Case& c = GetParam();
    AllWindows w(c.build, QString::fromLatin1(c.language));
    ASSERT_TRUE(w.started);
    TForm1& form = w.form();
    form.show();
    EXPECT_EQ(form.status_text(), message("Status: Offline"));
    w.open_on_demand();
    // A message of the program besides the empty boxes of each kind.
    auto* box = new TFbox(&form);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->prepara(port_permission_message(QStringLiteral("/dev/ttyUSB0")), kError);
    box->show();
    w.boxes.push_back(box);
    QCoreApplication::processEvents();
    const auto texts = test::texts_of_open_windows();
    // The About box tells the program's version.
    auto* about = form.findChild<TFAbout*>("TFAbout");
    ASSERT_TRUE(about);
    EXPECT_FALSE(form.GetAppVersion(4).isEmpty());
    EXPECT_EQ(about->EVersion->text(), form.GetAppVersion(4));
    EXPECT_TRUE(about->EVersion->isVisible() && about->LbVersion->isVisible());
    EXPECT_EQ(about->LbVersion->text(), english() ? QStringLiteral("Version:") : QStringLiteral("Versione:"));
    w.close_on_demand();
    // Each window the test meant to read was read.
    QSet<QString> windows;
    for (const ShownText& t : texts)
        windows.insert(t.where.section(u'.', 0, 0));
    for (const char* name : {"TForm1", "TFAbout", "TFSearch", "TFlogrx", "TFcompare", "TFbox", "TToolbox"})
        EXPECT_TRUE(windows.contains(QLatin1String(name))) << name;
    EXPECT_EQ(listed(foreign(texts)), "");
}

TEST_P(OneLanguage, ConnectedEveryPageShowsTheChosenLanguage)
{
    const Case& c = GetParam();
    test::PagesWindow w(c.build, c.family, c.program, c.release, {});
    w.folder.write_settings_for(w.link, QString::fromLatin1(c.language));
    ASSERT_TRUE(w.start());
    TForm1& form = *w.configurator->form;
    form.show();
    const QString ready = message("Status:Ready");
    ASSERT_FALSE(ready.isEmpty());
    EXPECT_TRUE(wait_until([&] { return form.status_text() == ready; }, 10000)) << form.status_text().toStdString();

    std::vector<ShownText> texts;
    auto read = [&texts](QWidget* window) {
        const auto now = test::shown_texts(window);
        texts.insert(texts.end(), now.begin(), now.end());
    };
    test::every_page(form, [&] { read(&form); });

    // Build C's balancing window, opened as the technician does, both tabs.
    if (auto* start = w.get<QPushButton>("BtStart")) {
        form.form_style(1);
        form.AbilPannel(1);
        ASSERT_TRUE(wait_until([&] { return start->isEnabled(); }, 10000)) << "balancing never allowed";
        start->click();
        TForm_balancing* balancing = nullptr;
        ASSERT_TRUE(wait_until([&] { return (balancing = w.configurator->data->pages_c()->balancing_window()); }, 10000));
        ASSERT_TRUE(wait_until([&] { return balancing->isVisible(); }, 10000));
        for (int tab : {0, 1}) {
            balancing->Tab_Cal->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            read(balancing);
        }
        balancing->close();
        ASSERT_TRUE(wait_until([&] { return !w.configurator->data->pages_c()->balancing_window(); }, 10000));
    }
    EXPECT_EQ(listed(foreign(texts)), "");

    // Chosen from the menu while connected, the other language reaches the
    // status line with the next poll.
    const bool to_english = !english();
    for (QAction* a : form.language_actions())
        if (a->text() == (to_english ? QStringLiteral("English") : QStringLiteral("Italiano")))
            form.langClick(a);
    const QString other_ready = to_english ? QStringLiteral("Status:Ready")
                                           : test::shipped_language("Italiano").resources.value("Status:Ready");
    EXPECT_TRUE(wait_until([&] { return form.status_text() == other_ready; }, 10000)) << form.status_text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Builds, OneLanguage,
                         test::every_build_and_language(), test::language_case_name);

} // namespace
} // namespace qv
