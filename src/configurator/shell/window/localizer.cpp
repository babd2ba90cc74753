/*
 * Swaps the texts of live widgets for those of a language file and can put them back. load()
 * parses the file, undoes the previous translation and runs apply_window() over the windows that
 * exist; a window shown later gets there through the application event filter. set_translated()
 * records English and shown text in english_ before it writes, and restore_english() replays that
 * record. window_text_lines() goes the other way and lists a window's texts as file lines.
 */
#include "shell/window/localizer.h"

#include "model/app_log.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace qv {

namespace {

// Forms the key under which a text is remembered; item 2 of a list gives "Items[2]". Captions
// share one key, so lines for Text and Title on the same control update one record.
QString key_of(const ControlText& line)
{
    switch (line.property) {
    case TextProperty::Hint: return QStringLiteral("Hint");
    case TextProperty::Item: return QStringLiteral("Items[%1]").arg(line.index);
    case TextProperty::Tab: return QStringLiteral("Tabs[%1]").arg(line.index);
    case TextProperty::Column: return QStringLiteral("Columns[%1]").arg(line.index);
    default: return QStringLiteral("Caption"); // Caption, Text and Title name the same text
    }
}

// The text a line names, read or written. Only texts: a line can never
// reach geometry, visibility, state or the items a list holds.
std::optional<QString> text_of(QObject* o, TextProperty p, int index)
{
    // No value means that the object has no such text, by its class or because the index is past
    // the end. apply() relies on this before anything is written.
    if (p == TextProperty::Hint) {
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->toolTip();
        if (auto* a = qobject_cast<QAction*>(o))
            return a->toolTip();
        return std::nullopt;
    }
    if (p == TextProperty::Item) {
        if (auto* c = qobject_cast<QComboBox*>(o); c && index < c->count())
            return c->itemText(index);
        if (auto* l = qobject_cast<QListWidget*>(o); l && index < l->count())
            return l->item(index)->text();
        return std::nullopt;
    }
    if (p == TextProperty::Tab) {
        if (auto* t = qobject_cast<QTabWidget*>(o); t && index < t->count())
            return t->tabText(index);
        return std::nullopt;
    }
    if (p == TextProperty::Column) {
        if (auto* t = qobject_cast<QTableWidget*>(o); t && index < t->columnCount() && t->horizontalHeaderItem(index))
            return t->horizontalHeaderItem(index)->text();
        if (auto* t = qobject_cast<QTreeWidget*>(o); t && index < t->columnCount())
            return t->headerItem()->text(index);
        return std::nullopt;
    }
    // The order matters: a menu is a window too and must give its title, and a label or button
    // shown as a window gives its own text, so the window title comes last.
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->title();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        return w->windowTitle();
    return std::nullopt;
}

// Does not check bounds or null pointers. Call it only after text_of() returned a value for the
// same object, property and index, which also makes the cast to QTabWidget valid.
void set_text_of(QObject* o, TextProperty p, int index, const QString& text)
{
    if (p == TextProperty::Hint) {
        if (auto* w = qobject_cast<QWidget*>(o))
            w->setToolTip(text);
        else if (auto* a = qobject_cast<QAction*>(o))
            a->setToolTip(text);
        return;
    }
    if (p == TextProperty::Item) {
        if (auto* c = qobject_cast<QComboBox*>(o))
            c->setItemText(index, text);
        else if (auto* l = qobject_cast<QListWidget*>(o))
            l->item(index)->setText(text);
        return;
    }
    if (p == TextProperty::Tab) {
        static_cast<QTabWidget*>(o)->setTabText(index, text);
        return;
    }
    if (p == TextProperty::Column) {
        if (auto* t = qobject_cast<QTableWidget*>(o))
            t->horizontalHeaderItem(index)->setText(text);
        else if (auto* t = qobject_cast<QTreeWidget*>(o))
            t->headerItem()->setText(index, text);
        return;
    }
    if (auto* m = qobject_cast<QMenu*>(o))
        m->setTitle(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setWindowTitle(text);
}

std::optional<std::pair<TextProperty, int>> property_of_key(const QString& key)
{
    if (key == QLatin1String("Caption"))
        return std::pair{TextProperty::Caption, -1};
    return parse_text_property(key);
}

// A control of this window, not of a dialog that has it as its owner.
bool owned_by(QObject* o, QWidget* window)
{
    // A menu's window() is the menu itself, so it has to be let through by class. Actions are not
    // widgets and have no window to compare.
    auto* w = qobject_cast<QWidget*>(o);
    return !w || qobject_cast<QMenu*>(w) || w->window() == window;
}

} // namespace

QString Localizer::Resources::translate(const char* context, const char* source, const char*, int) const
{
    // A null string makes Qt try the next translator and finally show the source text; messages
    // that the file lacks end that way too.
    if (qstrcmp(context, "qv") != 0)
        return {};
    return texts.value(QString::fromUtf8(source));
}

Localizer::Localizer(QObject* parent) : QObject(parent)
{
    QCoreApplication::installTranslator(&resources_);
    qApp->installEventFilter(this);
}

Localizer::~Localizer()
{
    qApp->removeEventFilter(this);
    QCoreApplication::removeTranslator(&resources_);
}

void Localizer::remember(QObject* target, const QString& key, const QString& english, const QString& shown)
{
    auto& texts = english_[target];
    // The English is stored only the first time. When a second line sets the same text, the
    // control already shows a translation, so only `shown` moves on: "Port" shown as "Porta" and
    // then "Linea" still goes back to "Port".
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const Remembered& r) { return r.key == key; });
    if (it != texts.end())
        it->shown = shown;
    else
        texts.append({key, english, shown});
    // restore_english() clears english_ but not watched_, so a control translated by several loads
    // keeps a single connection. Without the removal, restoring would touch dead pointers, and a
    // new object at a freed address would inherit old texts.
    if (!watched_.contains(target)) {
        watched_.insert(target);
        connect(target, &QObject::destroyed, this, [this](QObject* gone) {
            english_.remove(gone);
            watched_.remove(gone);
        });
    }
}

bool Localizer::remembers(QObject* target, const QString& key) const
{
    const auto it = english_.constFind(target);
    return it != english_.cend()
        && std::any_of(it->cbegin(), it->cend(), [&](const Remembered& r) { return r.key == key; });
}

void Localizer::set_translated(QObject* target, TextProperty p, int index, const QString& key, const QString& text)
{
    const auto current = text_of(target, p, index);
    if (!current)
        return;
    // Recorded even when the text already matches, because remembers() then tells
    // apply_resources() that a line of the file has settled this text.
    remember(target, key, *current, text);
    if (*current != text)
        set_text_of(target, p, index, text);
}

bool Localizer::apply(QObject* target, const ControlText& line)
{
    if (!text_of(target, line.property, line.index))
        return false;
    set_translated(target, line.property, line.index, key_of(line), line.text);
    return true;
}

void Localizer::apply_resources(QWidget* window)
{
    const auto& texts = resources_.texts;
    if (texts.isEmpty())
        return;
    for (QObject* o : window->findChildren<QObject*>()) {
        if (!owned_by(o, window))
            continue;
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            for (int i = 0; i < c->count(); ++i) {
                const QString key = QStringLiteral("Items[%1]").arg(i);
                if (remembers(c, key))
                    continue;
                if (auto it = texts.constFind(c->itemText(i)); it != texts.cend())
                    set_translated(c, TextProperty::Item, i, key, *it);
            }
            continue;
        }
        // Named controls are left to the file's own lines; a nameless one can only be found by the
        // English it shows.
        if (!o->objectName().isEmpty() || remembers(o, QStringLiteral("Caption")))
            continue;
        if (!qobject_cast<QLabel*>(o) && !qobject_cast<QAbstractButton*>(o) && !qobject_cast<QGroupBox*>(o))
            continue;
        const auto current = text_of(o, TextProperty::Caption, -1);
        if (auto it = current ? texts.constFind(*current) : texts.cend(); it != texts.cend())
            set_translated(o, TextProperty::Caption, -1, QStringLiteral("Caption"), *it);
    }
}

void Localizer::restore_english()
{
    // Destroyed objects have already dropped out through the connection made in remember(). An
    // item that no longer exists reads as no value, which never equals `shown`, so it is not
    // written.
    for (auto it = english_.cbegin(); it != english_.cend(); ++it)
        for (const Remembered& t : it.value())
            if (const auto p = property_of_key(t.key))
                if (text_of(it.key(), p->first, p->second) == t.shown)
                    set_text_of(it.key(), p->first, p->second, t.english);
    english_.clear();
    translated_windows_.clear();
}

int Localizer::apply_window(QWidget* window, int* first_unknown)
{
    int unknown = 0;
    for (const ControlText& line : file_.controls) {
        if (line.form != window->objectName())
            continue;
        QList<QObject*> targets;
        if (line.control.isEmpty())
            targets.append(window);
        else
            for (QObject* o : window->findChildren<QObject*>(line.control))
                if (owned_by(o, window))
                    targets.append(o);
        // One file serves every build: a control this window lacks belongs
        // to another build's window of the same name and is no fault. A line
        // that finds its control and still cannot set its text is one.
        if (targets.isEmpty())
            continue;
        bool applied = false;
        // apply() stands first so that it runs for each target; the other way round, || would skip
        // the controls after the first success.
        for (QObject* o : targets)
            applied = apply(o, line) || applied;
        // The increment sits inside the test and runs for each failed line, whether or not the
        // caller passed first_unknown; only the first failure stores its line number.
        if (!applied && unknown++ == 0 && first_unknown)
            *first_unknown = line.line;
    }
    // Comes after the lines, so that a text they have set is remembered by now and wins over a
    // message with the same English.
    apply_resources(window);
    if (!translated_windows_.contains(window)) {
        translated_windows_.insert(window);
        // A window made later at the same address is a new window.
        connect(window, &QObject::destroyed, this,
                [this](QObject* gone) { translated_windows_.remove(static_cast<QWidget*>(gone)); });
    }
    return unknown;
}

void Localizer::translate_window(QWidget* window)
{
    // The set limits this to the first show: a window hidden and shown again keeps its texts,
    // including those the program has set meanwhile.
    if (active_ && window && !translated_windows_.contains(window))
        apply_window(window);
}

bool Localizer::load(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        scrivi_log(QStringLiteral("Errore: File lingua ") + name + QStringLiteral(" (") + f.errorString() +
                   QLatin1Char(')'));
        return false;
    }
    const auto parsed = parse_language_file(f.readAll());
    if (!parsed) {
        scrivi_log(QStringLiteral("Errore: File lingua ") + name + QStringLiteral(" (firma non valida)"));
        return false;
    }
    // From here on the file has been accepted. The English must be back before apply_resources()
    // runs, because it finds texts by their English, and a caption still in the previous language
    // would match nothing.
    restore_english();
    file_ = *parsed;
    active_ = true;
    resources_.texts = file_.resources;
    int skipped = file_.skipped;
    int first = file_.first_skipped;
    // Lines for windows that exist now must find their control; windows
    // made later are judged when they show.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().isEmpty() || qobject_cast<QMenu*>(w))
            continue;
        int first_here = 0;
        skipped += apply_window(w, &first_here);
        if (first_here > 0 && (first == 0 || first_here < first))
            first = first_here;
    }
    if (skipped > 0)
        scrivi_log(QStringLiteral("Errore: File lingua ") + name + QStringLiteral(" (%1 righe ignorate, la prima: %2)")
                                                                        .arg(skipped)
                                                                        .arg(first));
    // Texts composed from messages are looked up again where they are shown.
    QEvent change(QEvent::LanguageChange);
    // Qt sends this event itself only when a translator is installed or removed; here only the
    // contents changed, so it is sent by hand.
    for (QWidget* w : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(w, &change);
    return true;
}

void Localizer::set_auto_translate(bool on)
{
    if (on == active_)
        return;
    if (!on) {
        restore_english();
        file_ = {};
        resources_.texts.clear();
    }
    // Switching on loads nothing: after a switch off, file and messages stay empty until load()
    // fills them, and load() sets the flag itself.
    active_ = on;
}

bool Localizer::eventFilter(QObject* o, QEvent* e)
{
    // Runs before the window handles its own show event, and the event is passed on afterwards
    // whether or not anything was translated.
    if (active_ && e->type() == QEvent::Show)
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && !qobject_cast<QMenu*>(w))
            translate_window(w);
    return QObject::eventFilter(o, e);
}

QStringList window_text_lines(QWidget* window)
{
    QStringList out;
    const QString form = window->objectName();
    auto add = [&out, &form](const QString& control, const QString& key, const QString& text) {
        // Texts without a word (numbers, "------", ">0<") are not language.
        bool word = false;
        // Two letters side by side count as a word: "Ok" is listed, "1A" and "0,5" are not.
        // Starting at 1 keeps i - 1 in range, also for an empty text.
        for (qsizetype i = 1; i < text.size() && !word; ++i)
            word = text[i].isLetter() && text[i - 1].isLetter();
        if (!word)
            return;
        out.append((control.isEmpty() ? form : form + u'.' + control) + u'.' + key + u'=' +
                   escape_language_text(text));
    };
    if (!window->windowTitle().isEmpty())
        add({}, QStringLiteral("Caption"), window->windowTitle());
    for (QObject* o : window->findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (auto* w = qobject_cast<QWidget*>(o); w && (w->isWindow() || w->window() != window) && !qobject_cast<QMenu*>(w))
            continue; // a window of its own, or a control of one
        if (qobject_cast<QComboBox*>(o) || qobject_cast<QListWidget*>(o))
            continue; // item lists are values or refilled from messages
        if (auto* t = qobject_cast<QTabWidget*>(o)) {
            for (int i = 0; i < t->count(); ++i)
                add(name, QStringLiteral("Tabs[%1]").arg(i), t->tabText(i));
            continue;
        }
        if (auto* t = qobject_cast<QTableWidget*>(o)) {
            for (int i = 0; i < t->columnCount(); ++i)
                if (t->horizontalHeaderItem(i))
                    add(name, QStringLiteral("Columns[%1]").arg(i), t->horizontalHeaderItem(i)->text());
            continue;
        }
        if (const auto text = text_of(o, TextProperty::Caption, -1))
            add(name, QStringLiteral("Caption"), *text);
    }
    out.removeDuplicates();
    return out;
}

} // namespace qv
