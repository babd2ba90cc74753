#pragma once
// The arithmetic behind the live panel: analog output estimate, weight
// display text with its blinking "No CAL", signal in mV/V, bounded chart
// series and the touch-key baselines. No widgets: the panel only shows
// what these compute.

#include <QString>
#include <array>
#include <deque>
#include <optional>

namespace qv {

// Edits hold weights as text with a decimal point; the instrument's integer is
// the text without its point. Empty or non-numeric text gives nothing.
std::optional<qint64> integer_of_edit(const QString& text);

struct AnalogInputs {
    QString full_scale_edit;   // EanaFS
    QString zero_edit;         // Eanazero
    bool test_active = false;
    int test_position = 0;     // track bar, percent of full scale
    qint64 net1 = 0;
    // A two-channel output that follows the sum: the second channel and the
    // decimals of both and of the total channel.
    bool sums_channels = false;
    qint64 net2 = 0;
    int decimals1 = 0, decimals2 = 0, decimals_total = 0;
    int output_mode = 0;       // CBanalog item: 2 "BIPOLAR", 3 "BIPOL.POS" where it exists
    bool mirrors_positive_bipolar = false; // item 3 is "BIPOL.POS": below zero mirrors
    int range = 0;             // CBRange item: 0 0-10 V, 1 0-5 V, 2 4-20 mA, 3 0-20 mA
    bool within_full_scale = false; // never above full scale nor below zero (-full scale bipolar)
};

struct AnalogEstimate {
    qint64 a = 0;              // value in output units before scaling
    qint64 hundredths = 0;     // output in 1/100 V or mA
    QString unit;              // "V" or "mA"
    QString text() const;      // "x.xx unit"
};

// Empty when an edit holds no number (the block's error path).
std::optional<AnalogEstimate> analog_estimate(const AnalogInputs& in);

// Signal of a channel in 1/10000 mV/V from its A/D points and factory points
// at 0 and 2 mV/V; none when the factory points are equal.
std::optional<qint64> signal_mvv_10000(qint64 points, qint64 zero_points, qint64 fs_points);

// The weight display of one channel. Bit 4 "______", bit 5 "^^^^^^", bit 6
// " O-L ", bit 7 "No CAL" for 500 ms of every 1000 ms, else the weight.
class WeightDisplay {
public:
    QString text(int status, qint64 net, int decimals, qint64 now_ms);

private:
    qint64 blink_start_ms_ = 0;
};

// A chart series that keeps at most 301 points: one more than 300 is
// dropped from the front before each new point.
template <typename Point>
class BoundedSeries {
public:
    static constexpr std::size_t kMaxBeforeAdd = 300;
    void add(const Point& p)
    {
        if (points_.size() > kMaxBeforeAdd)
            points_.pop_front();
        points_.push_back(p);
    }
    void drop_oldest()
    {
        if (!points_.empty())
            points_.pop_front();
    }
    std::size_t size() const { return points_.size(); }
    const std::deque<Point>& points() const { return points_; }
    void clear() { points_.clear(); }

private:
    std::deque<Point> points_;
};

// Touch keys: the bar of each key is its reading above a baseline that
// follows the reading down at once and creeps up by one while close below it.
class TouchKeys {
public:
    std::array<int, 4> update(const std::array<int, 4>& readings);

private:
    std::array<int, 4> baseline_ {};
};

} // namespace qv
