#pragma once
// The one modal message and question box of the program (TFbox) and the
// `domanda` call that every page uses.

#include <QColor>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QFontMetrics;

namespace qv {

// Kinds of box.
enum DomandaTipo : int { kQuestion = 0, kError = 1, kInformation = 2 };

class TFbox : public QDialog {
    Q_OBJECT
public:
    explicit TFbox(QWidget* owner);

    // Fills, sizes and places the box for `text` and kind `tipo`, on the
    // screen its owner stands on.
    void prepara(const QString& text, int tipo);
    // The same on a screen whose free area is `room`.
    void prepara(const QString& text, int tipo, const QRect& room);

    // 1 after "YES", 0 after "NO"; left as it was by "OK" and the close box.
    quint8 query_answer = 0;

    QLabel* lbquery;
    QLabel* Image1;
    QLabel* Image2;
    QLabel* Image3;
    QPushButton* btSI;
    QPushButton* BtNO;
    QPushButton* btOK;

protected:
    void showEvent(QShowEvent* e) override;
};

// The box's width for `text`: its widest LF-separated line, at least 250
// (never below 150), plus the margin around the message label.
int larghezza_box(const QString& text, const QFontMetrics& fm);

// The widest a box may be on a screen whose free area is `room`: a line
// longer than that wraps.
int larghezza_massima(const QRect& room);

// Shows the modal box over `owner` (centred on it; `colour` when given) and
// returns true only when "YES" closed it during this call.
bool domanda(QWidget* owner, const QString& S1, int tipo, std::optional<QColor> colour);

} // namespace qv
