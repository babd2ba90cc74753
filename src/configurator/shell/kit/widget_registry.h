#pragma once
// The window's controls by name. Rooms meet through names (the pages, the
// live panel and the link view each need controls another room built), so
// one map answers them all: filled when the window and its pages are built,
// extended only when a room announces controls it added, and cleaned as
// controls are destroyed. A lookup is one hash probe, never a walk.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace qv {

class WidgetRegistry : public QObject {
    Q_OBJECT
public:
    explicit WidgetRegistry(QObject* root, QObject* parent = nullptr);

    // Registers every named control under the root not registered yet, the
    // root itself included, and the caption marked for each. Called once the
    // window is built and again by whoever adds controls later.
    void collect();
    void collect(QObject* subtree);
    // One control under the name it has now; false when another control
    // already holds that name (it is reported and the first one keeps it).
    bool add(QObject* control);

    QObject* object(const QString& name) const;
    template <class T = QWidget> T* get(const QString& name) const { return qobject_cast<T*>(object(name)); }
    template <class T = QWidget> T* get(const char* name) const { return get<T>(QLatin1String(name)); }
    // Every control registered under the name, the first one first (a
    // control shown on two pages keeps its name on both).
    template <class T> QList<T*> all(const QString& name) const
    {
        QList<T*> out;
        for (QObject* o : entries_.value(name))
            if (T* t = qobject_cast<T*>(o))
                out.append(t);
        return out;
    }

    // Marks `caption` as the label the page laid out for `control`, for
    // collect() to register; several controls may share one (a table's row
    // caption).
    static void mark_caption(QWidget* control, QLabel* caption);
    // The label marked as the control's caption; null for a control without one.
    QLabel* caption_of(const QWidget* control) const;

    // A name that stands on two pages on purpose (channel 1's pager on the
    // single- and the two-channel calibration page): not reported.
    void allow_shared(const QString& name) { shared_.append(name); }

    // Names registered by more than one control, in the order first seen.
    const QStringList& duplicates() const { return duplicates_; }
    int size() const { return int(entries_.size()); }

private:
    void dropped(QObject* control);
    void add_caption(QWidget* control);

    QObject* root_;
    QHash<QString, QList<QObject*>> entries_;
    QHash<QObject*, QString> names_; // the name each control was registered under
    QHash<const QObject*, QPointer<QLabel>> captions_; // control -> its caption
    QStringList duplicates_;
    QStringList shared_;
};

} // namespace qv
