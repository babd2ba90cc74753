#pragma once
// Laying out what every build's parameter pages are made of: labelled rows,
// groups and buttons, the calibration channel with its linearisation table,
// and the weight fields a change of decimals reformats.

#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qv {

namespace kit {

QStringList items(std::initializer_list<const char*> texts);
QLabel* label(QWidget* parent, const char* text, int x, int y, int width = 110, const char* name = nullptr);
QLabel* label(QWidget* parent, const QString& text, int x, int y, int width = 110, const char* name = nullptr);
QGroupBox* group(QWidget* parent, const char* name, const char* title, QRect r);
QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r);
// A track bar's level as its label shows it: "%g %%", so 50 reads "50 %".
QString percent_text(double level);
QCheckBox* check(QWidget* parent, const char* name, const char* caption, QRect r);

// One labelled field per row: caption at x, the field beside it.
struct Rows {
    QWidget* parent;
    int x;
    int y;
    int caption_width = 110;
    int field_width = 100;
    int step = 30;
};
QLineEdit* edit_row(Rows& r, const char* caption, const QString& name, const char* label_name = nullptr);
// A row the steps keep a value in but nobody sees: caption and field hidden.
QLineEdit* hidden_edit_row(Rows& r, const char* caption, const QString& name, const char* label_name);
QComboBox* combo_row(Rows& r, const char* caption, const QString& name, const QStringList& list,
                     const char* label_name = nullptr);

// The 18 division steps of the division boxes, "0.0001" .. "50".
const QStringList& division_steps();

// The linearisation table of one channel; `suffix` is that of the
// two-channel page's controls ("", "A" or "B").
QTabWidget* linearisation_tab(QWidget* page, const QString& suffix, const QString& pager, QRect r);
// A channel's base settings beside its linearisation table; the base
// settings' group is returned.
QGroupBox* calibration_channel(QWidget* page, int left, const QString& suffix, const QString& pager, QRect tab_rect);
// Gravity, multirange and (with `log`) the hidden calibration log below a
// single channel's calibration.
void calibration_extras(QWidget* page, bool log);
// The two-channel page: a pager of the two channels' copies ("CELL 1", "CELL 2").
void calibration_two_channel(QWidget* page);

} // namespace kit

// A weight field that a change of decimals reformats; code -1: reformatted
// only, otherwise its entry is restated in the new counts (sent when `send`).
struct WeightField {
    const char* name;
    int code;
    int send = 0;
};

} // namespace qv
