#pragma once
// What a technician reads on the windows of a running configurator: every
// text of the visible controls of each window, the menus and the status
// line, and the two shipped language files seen as pairs of an English text
// and its Italian one.

#include "gui/language_support.h"
#include "gui/pages_window.h"

#include "shell/window/main_window.h"
#include "shell/window/status_line.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace qv::test {

struct ShownText {
    QString where; // "Form.Control"
    QString text;
};

inline QString place_of(QWidget* window, QObject* o, const char* what = nullptr)
{
    QString s = window->objectName() + u'.' + o->objectName();
    if (what)
        s += u'.' + QLatin1String(what);
    return s;
}

// The texts of the controls of `window` a person sees now: hidden controls,
// pages of a tab not in front and controls of other windows are left out; a
// tab's caption and a list's items count as seen.
inline std::vector<ShownText> shown_texts(QWidget* window)
{
    std::vector<ShownText> out;
    auto add = [&out](const QString& where, const QString& text) {
        if (!text.trimmed().isEmpty())
            out.push_back({where, text});
    };
    if (!window->windowTitle().isEmpty())
        add(window->objectName() + QStringLiteral(".Caption"), window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            add(place_of(window, w), l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(place_of(window, w), b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(place_of(window, w), g->title());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            add(place_of(window, w), e->text());
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(place_of(window, w, "Items"), c->itemText(i));
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(place_of(window, w, "Tabs"), t->tabText(i));
        } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int i = 0; i < t->columnCount(); ++i)
                if (t->horizontalHeaderItem(i))
                    add(place_of(window, w, "Columns"), t->horizontalHeaderItem(i)->text());
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < l->count(); ++i)
                add(place_of(window, w, "Items"), l->item(i)->text());
        } else if (auto* s = qobject_cast<StatusLine*>(w)) {
            for (int i = 0; i < 3; ++i)
                add(place_of(window, w, "Panel"), s->text(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            // The menus drop down from here: their items are read as they would show.
            const std::function<void(QMenu*)> items = [&](QMenu* m) {
                for (QAction* a : m->actions()) {
                    if (!a->isVisible() || a->isSeparator())
                        continue;
                    add(place_of(window, a), a->text());
                    if (a->menu())
                        items(a->menu());
                }
            };
            for (QAction* a : bar->actions()) {
                if (!a->isVisible())
                    continue;
                add(place_of(window, a->menu() ? static_cast<QObject*>(a->menu()) : a), a->text());
                if (a->menu())
                    items(a->menu());
            }
        }
    }
    return out;
}

// The texts of every window shown now, the main window's menus included.
inline std::vector<ShownText> texts_of_open_windows()
{
    std::vector<ShownText> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->objectName().isEmpty() || qobject_cast<QMenu*>(w) ||
            w->objectName() == QLatin1String("TSplashScreen"))
            continue;
        const auto texts = shown_texts(w);
        out.insert(out.end(), texts.begin(), texts.end());
    }
    return out;
}

// Shows every page of the main window as its button does, each tab of a
// page in front once, and calls `seen` each time.
template <typename Seen>
void every_page(TForm1& form, Seen seen)
{
    const std::pair<int, int> pages[] = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4},   {1, 5},  {1, 6},
                                         {1, 7}, {1, 8}, {1, 9}, {0, 10}, {2, 11}, {2, 12}, {2, 13}};
    for (const auto& [style, page] : pages) {
        form.form_style(style);
        form.AbilPannel(page);
        QCoreApplication::processEvents();
        seen();
        for (QTabWidget* tabs : form.findChildren<QTabWidget*>())
            if (tabs->window() == &form && tabs->isVisible())
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    seen();
                }
    }
    // The home page with the live panel the bar uncovers.
    form.form_style(0);
    form.AbilPannel(0);
    form.hide_nav_bar(false);
    QCoreApplication::processEvents();
    seen();
}

// The shipped files as pairs: the English text of a message or a control
// and the Italian text the same line gives it.
struct Vocabulary {
    QSet<QString> english;      // every English text the files know
    QSet<QString> italian;      // every Italian text
    QSet<QString> only_italian; // an Italian translation that differs, and is no English text
    QSet<QString> only_english; // an English text translated otherwise, and no Italian text

    static Vocabulary shipped()
    {
        const LanguageFile en = shipped_language("English");
        const LanguageFile it = shipped_language("Italiano");
        auto key = [](const ControlText& c) {
            return c.form + u'.' + c.control + u'.' + QString::number(int(c.property)) + u'.' + QString::number(c.index);
        };
        QHash<QString, QString> english_controls;
        for (const ControlText& c : en.controls)
            english_controls.insert(key(c), c.text);
        std::vector<std::pair<QString, QString>> pairs;
        for (auto r = it.resources.cbegin(); r != it.resources.cend(); ++r)
            pairs.emplace_back(r.key(), r.value());
        for (const ControlText& c : it.controls)
            if (auto e = english_controls.constFind(key(c)); e != english_controls.cend())
                pairs.emplace_back(*e, c.text);
        Vocabulary v;
        for (auto r = en.resources.cbegin(); r != en.resources.cend(); ++r)
            v.english.insert(r.key());
        for (const QString& t : std::as_const(english_controls))
            v.english.insert(t);
        for (const auto& [e, t] : pairs) {
            v.english.insert(e);
            v.italian.insert(t);
        }
        for (const auto& [e, t] : pairs) {
            if (e == t)
                continue;
            if (!v.english.contains(t))
                v.only_italian.insert(t);
            if (!v.italian.contains(e))
                v.only_english.insert(e);
        }
        return v;
    }
};

// The parts of a shown text that may each be a text of a file: the whole,
// each line, and of a line "Caption: value" the caption and the value.
inline QStringList parts_of(const QString& text)
{
    QStringList out {text};
    for (const QString& line : text.split(u'\n')) {
        out << line;
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) {
            out << line.left(colon + 1).trimmed();
            out << line.mid(colon + 1).trimmed();
        }
    }
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

// Each build in each shipped language: the cases of the window-text tests.
struct LanguageCase {
    Build build;
    const char* family;
    int program;
    int release;
    const char* language;
};

inline void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << build_letter(c.build) << ' ' << c.language;
}

inline std::string language_case_name(const ::testing::TestParamInfo<LanguageCase>& info)
{
    return std::string(build_letter(info.param.build)) + info.param.language;
}

inline auto every_build_and_language()
{
    return ::testing::Values(LanguageCase {Build::A, "KRV", 1, 12, "English"},
                             LanguageCase {Build::A, "KRV", 1, 12, "Italiano"},
                             LanguageCase {Build::B, "RBQ", 3, 10, "English"},
                             LanguageCase {Build::B, "RBQ", 3, 10, "Italiano"},
                             LanguageCase {Build::C, "HZL", 1, 6, "English"},
                             LanguageCase {Build::C, "HZL", 1, 6, "Italiano"});
}

} // namespace qv::test
