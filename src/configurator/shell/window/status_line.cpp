/*
 * Draws a status bar of three panels by hand and signals which one was pressed. Texts and colours
 * sit in arrays indexed by panel; the setters store a change and schedule a repaint of that panel
 * alone. Updating, painting and hit testing all take their geometry from panel_rect(), so they
 * cannot disagree.
 */
#include "shell/window/status_line.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace qv {

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent)
{
    setObjectName("SB1");
    setSizeGripEnabled(false);
    setFixedHeight(24);
    offline_ = QCoreApplication::translate("qv", "Status: Offline");
    texts_[0] = offline_;
}

void StatusLine::changeEvent(QEvent* e)
{
    // The line is made before the language is read at start. While connected
    // every poll writes the first panel anew; offline it keeps its one text,
    // which follows the language here.
    if (e->type() == QEvent::LanguageChange) {
        // offline_ still holds the former language's text, so the comparison must come before it
        // is replaced.
        const QString offline = QCoreApplication::translate("qv", "Status: Offline");
        if (texts_[0] == offline_)
            set_text(0, offline);
        offline_ = offline;
    }
    QStatusBar::changeEvent(e);
}

// Every poll sets the panels again: only a change repaints.
void StatusLine::set_text(int panel, const QString& text)
{
    // at() throws for a panel outside 0 to 2.
    if (texts_.at(panel) == text)
        return;
    texts_.at(panel) = text;
    update(panel_rect(panel));
}

void StatusLine::set_colour(int panel, const QColor& c)
{
    if (colours_.at(panel) == c)
        return;
    colours_.at(panel) = c;
    update(panel_rect(panel));
}

QRect StatusLine::panel_rect(int panel) const
{
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += kWidths[i];
    // The last panel takes the remaining width: in a bar 900 wide it starts at 175 + 500 = 675 and
    // gets 225. In one 700 wide it keeps its minimum of 50 and runs past the edge.
    const int w = panel == 2 ? std::max(kWidths[2], width() - left) : kWidths[panel];
    return QRect(left, 0, w, height());
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        const QRect r = panel_rect(i).adjusted(1, 2, -2, -2);
        if (colours_[i].isValid())
            p.fillRect(r, colours_[i]);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        const QColor bg = colours_[i].isValid() ? colours_[i] : palette().color(QPalette::Window);
        // Lightness runs from 0 to 255; white text keeps dark panels readable.
        p.setPen(bg.lightness() < 110 ? Qt::white : Qt::black);
        p.drawText(r.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, texts_[i]);
    }
}

void StatusLine::mousePressEvent(QMouseEvent* e)
{
    for (int i = 0; i < 3; ++i)
        if (panel_rect(i).contains(e->position().toPoint()))
            emit clicked(i);
    QStatusBar::mousePressEvent(e);
}

} // namespace qv
