#pragma once
// The progress window shown while all parameters are read, the About box and
// the splash screen.

#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qv {

class TPbar : public QWidget {
    Q_OBJECT
public:
    TPbar();
    QProgressBar* PB1;
};

// Creates the progress window when `current` is null and places it: over
// the main window when that is visible, else over the splash screen. It is
// shown only while the program (or its splash) is in front.
TPbar* place_progress_window(TPbar* current, QWidget* main_window, QWidget* splash);

class TFAbout : public QDialog {
    Q_OBJECT
public:
    // `version` as the main window's title has it; empty: the program's own.
    explicit TFAbout(QWidget* owner, const QString& version = {});

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* BitBtn1;
    QLabel* LbVersion;
    QLineEdit* EVersion;       // the program's version, a value like the paths
    QLabel* LbProgramFolder;
    QLineEdit* EProgramFolder; // the installed files
    QLabel* LbDataFolder;
    QLineEdit* EDataFolder;    // what this user's runs write

    // Caption and address of the link label after "about.txt".
    QString link_caption() const;
    QString link_address() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void read_about_file();
};

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    TSplashScreen();

    void set_product_name(const QString& name);
    void set_caption_colours(const QColor& from, const QColor& to);
    void set_shape_colour(const QColor& c);

    // Shows the splash, its opacity growing from 0 to 1 over `ms`, pumping
    // events between steps.
    void fade_in(int ms);
    // Moves so that the centre reaches `centre` within `ms`.
    void slide_to(const QPoint& centre, int ms);

    QString product_name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_ = QStringLiteral("QUANTIVERA");
    QColor from_ = QColor(0x80, 0x00, 0x80); // purple
    QColor to_ = QColor(0xFF, 0x00, 0xFF);   // fuchsia
    QColor shape_ = QColor(0xC0, 0xDC, 0xC0); // money green
};

} // namespace qv
