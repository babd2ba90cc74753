#pragma once
// The line speeds a technician can choose, each with the silence that ends a
// received frame at that speed.

#include <QString>
#include <array>
#include <optional>

namespace qv {

// Every rate the technician can choose, in the order the lists show them.
// The serial port accepts exactly these.
inline constexpr std::array<int, 9> kLineRates = {1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};

bool is_line_rate(int baud);

// Silence that ends a received frame at `baud`: the timing table's interval
// where it has a row, else 3.5 characters (35 bit times) rounded up to whole
// milliseconds, never below the table's shortest interval.
int silence_ms_for(int baud);

struct BaudRow {
    int baud;
    int silence_ms;
};

// The rate whose decimal text equals `velocita` exactly; none for any other
// text (no spaces, signs or leading zeros).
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
