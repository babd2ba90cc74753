#pragma once
// The main window's own drawn controls: the page buttons of the two bars
// and the bars themselves. Only the window's files use them.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QToolButton>

namespace qv {

// The page button: picture above caption, its colour tells the visible page.
class PageButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    void set_colour(const QColor& c);
    QColor colour() const { return palette().color(QPalette::Button); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// A bar of the window head: a soft vertical gradient in the bar's colour.
class Bar : public QFrame {
public:
    using QFrame::QFrame;
    QColor top{0xfa, 0xfc, 0xfe};
    QColor bottom{0xd9, 0xe3, 0xee};

protected:
    void paintEvent(QPaintEvent*) override;
};

// A page button's picture by its short name ("setup", "home", "calibra" ...).
QString page_icon(const char* name);

} // namespace qv
