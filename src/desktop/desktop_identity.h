#pragma once
// How a program names itself to the Linux desktop, so the menu entry, the
// dock and the window list agree on which program a window belongs to: the
// desktop entry's name (Wayland's app id, and the hint X11 desktops read),
// the X11 window class's instance name, which the entries' StartupWMClass
// matches, and the window icon, the entry's own picture built into the
// program (packaging/linux/icons). Each program's main() calls it before
// its application object exists.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QString>
#include <QWindow>

namespace qv::desktop {

namespace detail {

inline QString& identity_name()
{
    static QString name;
    return name;
}

// Qt takes the instance name from RESOURCE_NAME when it creates the first
// window; after that the variable is dropped, so the programs this one
// starts (the firmware programmer, the technician's tools) keep their own.
class ForgetResourceName : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::PlatformSurface && qobject_cast<QWindow*>(o) &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
            qunsetenv("RESOURCE_NAME");
            deleteLater();
        }
        return false;
    }
};

// Runs as the application object is made: the icon needs a GUI application.
inline void on_application()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return; // --help and --version run without a display
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/%1.svg").arg(identity_name())));
    gui->installEventFilter(new ForgetResourceName(gui));
}

} // namespace detail

// `name` is the desktop entry's file name without ".desktop", e.g. "quantivera-krv".
inline void set_identity(const char* name)
{
    detail::identity_name() = QString::fromLatin1(name);
    QGuiApplication::setDesktopFileName(detail::identity_name());
    qputenv("RESOURCE_NAME", name);
    qAddPreRoutine(&detail::on_application);
}

} // namespace qv::desktop
