/*
 * Keeps two maps in step: from a name to its controls, and from a control to the name it was
 * registered under. collect() walks a subtree and passes what it finds to add() and add_caption(),
 * which both hook the control's destroyed signal so that its entries go with it. A control renamed
 * later stays under its first name.
 */
#include "shell/kit/widget_registry.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QWidget>

namespace qv {

namespace {

// Controls that code or tests name: widgets and menu actions. Qt's own inner
// parts ("qt_scrollarea_viewport", a tab bar's scroll buttons) repeat in
// every view that has them.
bool registrable(QObject* o)
{
    if (!o->isWidgetType() && !qobject_cast<QAction*>(o))
        return false;
    const QString& name = o->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && name != QLatin1String("ScrollLeftButton") &&
           name != QLatin1String("ScrollRightButton");
}

// Where a page's layout leaves a control's caption for the registry.
constexpr const char* kCaption = "qv_caption";

} // namespace

WidgetRegistry::WidgetRegistry(QObject* root, QObject* parent) : QObject(parent), root_(root) {}

void WidgetRegistry::collect()
{
    collect(root_);
}

void WidgetRegistry::collect(QObject* subtree)
{
    if (!subtree)
        return;
    if (registrable(subtree) && !names_.contains(subtree))
        add(subtree);
    if (subtree->isWidgetType())
        add_caption(static_cast<QWidget*>(subtree));
    // findChildren() goes down through all levels but leaves out the subtree's own root, which is
    // why that is handled above.
    for (QObject* o : subtree->findChildren<QObject*>()) {
        if (registrable(o) && !names_.contains(o))
            add(o);
        if (o->isWidgetType())
            add_caption(static_cast<QWidget*>(o));
    }
}

void WidgetRegistry::mark_caption(QWidget* control, QLabel* caption)
{
    control->setProperty(kCaption, QVariant::fromValue(static_cast<QObject*>(caption)));
}

void WidgetRegistry::add_caption(QWidget* control)
{
    // Captions mostly have no name of their own: they are known by their control.
    auto* caption = qobject_cast<QLabel*>(control->property(kCaption).value<QObject*>());
    if (!caption || captions_.contains(control))
        return;
    // The label is held by a QPointer, so one destroyed before its control reads as null.
    captions_.insert(control, caption);
    connect(control, &QObject::destroyed, this, [this, control] { captions_.remove(control); });
}

QLabel* WidgetRegistry::caption_of(const QWidget* control) const
{
    return captions_.value(control);
}

bool WidgetRegistry::add(QObject* control)
{
    // Null and a control already registered count as success, so neither is reported as a
    // duplicate.
    if (!control || names_.contains(control))
        return true;
    const QString name = control->objectName();
    QList<QObject*>& list = entries_[name];
    list.append(control);
    names_.insert(control, name);
    connect(control, &QObject::destroyed, this, &WidgetRegistry::dropped);
    // The control is already in the list, so all() returns it even when false follows. Of three
    // controls with one unshared name, the second and third give false, but the warning is logged
    // once. allow_shared() has to come before the second is added.
    if (list.size() == 1 || shared_.contains(name))
        return true;
    if (!duplicates_.contains(name)) {
        duplicates_.append(name);
        qWarning().noquote() << "Control name registered twice:" << name;
    }
    return false;
}

QObject* WidgetRegistry::object(const QString& name) const
{
    const auto it = entries_.constFind(name);
    return it == entries_.cend() || it->isEmpty() ? nullptr : it->first();
}

void WidgetRegistry::dropped(QObject* control)
{
    // The name comes from names_, since the object may have been renamed since. If the first
    // holder of a name goes, the next in the list answers object().
    const auto it = names_.find(control);
    if (it == names_.end())
        return;
    auto list = entries_.find(it.value());
    if (list != entries_.end()) {
        list->removeAll(control);
        if (list->isEmpty())
            entries_.erase(list);
    }
    names_.erase(it);
}

} // namespace qv
