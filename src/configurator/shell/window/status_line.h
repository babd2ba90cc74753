#pragma once
// The status line SB1: three panels drawn by the program itself, so the
// link can colour the first and highlight unsaved data in the second.

#include <QColor>
#include <QStatusBar>
#include <QString>

#include <array>

namespace qv {

class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    static constexpr std::array<int, 3> kWidths{175, 500, 50};

    void set_text(int panel, const QString& text);
    QString text(int panel) const { return texts_.at(panel); }
    // An invalid colour gives the panel back the window's colour.
    void set_colour(int panel, const QColor& c);
    QColor colour(int panel) const { return colours_.at(panel); }
    QRect panel_rect(int panel) const;

signals:
    void clicked(int panel);

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    std::array<QString, 3> texts_;
    std::array<QColor, 3> colours_;
    QString offline_; // "Status: Offline" in the language the first panel was last set in
};

} // namespace qv
