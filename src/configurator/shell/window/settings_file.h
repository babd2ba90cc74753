#pragma once
// "QSetup.dat" (the technician's fifteen settings) and "img/std.cfg" (the
// branding of builds A and B), both beside the program.

#include "builds/variant.h"
#include "link/configurator_state.h"

#include <QColor>
#include <QString>

#include <optional>

namespace qv {

inline constexpr int kSettingsLines = 15;
inline constexpr int kDefaultFormColour = 15389113; // 0x00EAD1B9

QString settings_path(); // program folder + "QSetup.dat"

// Lines positionally; a missing line leaves its field empty. None when the
// file does not exist or cannot be read.
std::optional<Impostazioni> read_settings(const QString& path);

// Replaces the file whole through a temporary file and a rename, so a crash
// mid-write leaves the previous settings in place. Lines end with CR LF.
bool write_settings(const QString& path, const Impostazioni& fdati);

// Negative window coordinates become "0"; other texts stay as they are.
void clamp_position(Impostazioni& fdati);

struct Branding {
    QString product_name = QStringLiteral("Quantivera");
    std::optional<int> caption_from;   // splash caption gradient
    std::optional<int> caption_to;
    std::optional<int> shape_colour;   // splash background shape
    std::optional<QString> formcolor;  // default window colour
};

// A branded build reads "img/std.cfg" when it is there.
Branding read_branding(Build build);

// Windows colour values are 0x00BBGGRR.
QColor from_colour_value(qint64 value);
qint64 to_colour_value(const QColor& c);
// The colour text of `formcolor`; none when it is not a plain number.
std::optional<QColor> colour_from_text(const QString& text);

} // namespace qv
