#pragma once
// The line speeds a technician can choose, each with the silence that ends a
// received frame at that speed.

#include <QString>
#include <optional>

namespace qv {

struct BaudRow {
    const char* text;
    int baud;
    int silence_ms;
};

// The row whose text equals `velocita` exactly; none for any other text.
std::optional<BaudRow> lookup_baud(const QString& velocita);

// Silence interval before the port is first configured.
inline constexpr int kInitialSilenceMs = 30;

// Current rate and receive-silence interval: a known text changes both, any
// other text leaves both as they were.
class LineSpeed {
public:
    bool apply(const QString& velocita);
    int baud() const { return baud_; }
    int silence_ms() const { return silence_ms_; }

private:
    int baud_ = 115200;
    int silence_ms_ = kInitialSilenceMs;
};

} // namespace qv
