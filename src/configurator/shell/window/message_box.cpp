#include "shell/window/message_box.h"

#include "platform/quit_on_signal.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qv {

namespace {

constexpr int kStartWidth = 250;
constexpr int kMinWidth = 150;
constexpr int kMargin = 80; // label inset on both sides together
constexpr int kLabelTop = 56;
constexpr int kLabelHeight = 50;
constexpr int kButtonTop = 112;
constexpr int kScreenMargin = 40; // kept free beside a box as wide as the screen

QLabel* picture(QWidget* parent, const char* name, const char* resource)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(51, 50);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(QIcon(resource).pixmap(44, 44));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const char* colour)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFixedSize(97, 51);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #7a7a7a; border-radius: 4px; }"
                                    "QPushButton:hover { border: 2px solid #2f5f8f; }"
                                    "QPushButton:pressed { background: #d8d8d8; }")
                         .arg(QLatin1String(colour)));
    return b;
}

} // namespace

TFbox::TFbox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("TFbox");
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(19);
    setFont(f);
    setAutoFillBackground(true);

    lbquery = new QLabel(this);
    lbquery->setObjectName("lbquery");
    lbquery->setWordWrap(true);
    lbquery->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbquery->setTextFormat(Qt::PlainText);

    Image1 = picture(this, "Image1", ":/img/question.svg");
    Image2 = picture(this, "Image2", ":/img/error.svg");
    Image3 = picture(this, "Image3", ":/img/information.svg");

    // #RRGGBB of the colour values 0x51D76B, 0x8080FF and white.
    btSI = button(this, "btSI", QStringLiteral("YES"), "#6bd751");
    BtNO = button(this, "BtNO", QStringLiteral("NO"), "#ff8080");
    btOK = button(this, "btOK", QStringLiteral("OK"), "#ffffff");

    connect(btSI, &QPushButton::clicked, this, [this] {
        query_answer = 1;
        accept();
    });
    connect(BtNO, &QPushButton::clicked, this, [this] {
        query_answer = 0;
        reject();
    });
    connect(btOK, &QPushButton::clicked, this, &QDialog::reject);
}

int larghezza_box(const QString& text, const QFontMetrics& fm)
{
    int w = kStartWidth;
    for (const QString& part : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(part));
    w = std::max(w, kMinWidth);
    // The label spans the inner width less one pixel; the box keeps the margin.
    return (w - 1) + kMargin;
}

int larghezza_massima(const QRect& room)
{
    return std::max(kStartWidth + kMargin, room.width() - kScreenMargin);
}

namespace {

QRect screen_room(const QWidget* box)
{
    const QWidget* on = box->parentWidget() ? box->parentWidget() : box;
    if (QScreen* s = on->screen())
        return s->availableGeometry();
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

} // namespace

void TFbox::prepara(const QString& text, int tipo)
{
    prepara(text, tipo, screen_room(this));
}

void TFbox::prepara(const QString& text, int tipo, const QRect& room)
{
    lbquery->setText(text);
    // The box is as wide as its widest line while that fits the screen; a
    // longer line wraps at the screen's width.
    const int fitted = larghezza_box(text, QFontMetrics(font()));
    const int W = std::min(fitted, larghezza_massima(room));
    // A line that fits must not wrap: the label gets a few pixels of slack
    // inside the margin.
    const int label_w = W - kMargin + 4;

    // A message longer than the label's two lines pushes the buttons down
    // instead of being clipped.
    const QRect needed = QFontMetrics(font()).boundingRect(QRect(0, 0, label_w, 10000), Qt::TextWordWrap, text);
    const int label_h = std::max(kLabelHeight, needed.height() + 4);
    lbquery->setGeometry((W - label_w) / 2, kLabelTop, label_w, label_h);
    const int button_top = kButtonTop + (label_h - kLabelHeight);

    btOK->move((W - btOK->width()) / 2, button_top);
    btSI->move((W - btSI->width()) / 4, button_top);
    BtNO->move(3 * ((W - BtNO->width()) / 4), button_top);
    for (QLabel* img : {Image1, Image2, Image3})
        img->move((W - img->width()) / 2, 8);

    const bool question = tipo == kQuestion;
    btSI->setVisible(question);
    BtNO->setVisible(question);
    btOK->setVisible(!question);
    Image1->setVisible(question);
    Image2->setVisible(tipo == kError);
    Image3->setVisible(!question && tipo != kError);
    setWindowTitle(QCoreApplication::translate("qv", question ? "Attention please!"
                                                     : tipo == kError ? "Error!!" : "Information"));
    (question ? btSI : btOK)->setDefault(true);
    setFixedSize(W, button_top + btOK->height() + 14);
}

void TFbox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Placed before it had a frame: a box nearly as wide as the screen is
    // moved back onto it whole, frame included.
    QScreen* s = screen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QRect f = frameGeometry();
    if (room.contains(f))
        return;
    move(std::clamp(f.x(), room.left(), std::max(room.left(), room.right() + 1 - f.width())),
         std::clamp(f.y(), room.top(), std::max(room.top(), room.bottom() + 1 - f.height())));
}

bool domanda(QWidget* owner, const QString& S1, int tipo, std::optional<QColor> colour)
{
    // After a termination signal nobody is there to answer: a procedure that
    // fails inside the end's own waits (before the link stops) gets its NO
    // without a box that would wait for ever.
    if (termination_requested())
        return false;
    TFbox box(owner);
    box.prepara(S1, tipo);
    if (colour) {
        QPalette p = box.palette();
        p.setColor(QPalette::Window, *colour);
        box.setPalette(p);
    }
    if (owner) {
        const QRect g = owner->frameGeometry();
        QPoint at = g.center() - QPoint(box.width() / 2, box.height() / 2);
        // A box nearly as wide as the screen stays on it whole.
        if (QScreen* s = owner->screen()) {
            const QRect room = s->availableGeometry();
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - box.width())));
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - box.height())));
        }
        box.move(at);
    }
    box.query_answer = 0;
    const int rc = box.exec();
    return rc == QDialog::Accepted && box.query_answer == 1;
}

} // namespace qv
