/*
 * Draws progress between begin() and end(), where a total_ above 0 means one is active, and prints
 * only when the percentage or quarter shown changes.
 */
#include "progress.h"

#include "console.h"

#include <algorithm>

namespace qv::cli {

namespace {
constexpr int kBarWidth = 30;
}

Progress::Progress(bool terminal) : terminal_(terminal) {}

Progress::~Progress()
{
    end();
}

void Progress::begin(const QString& label, int total)
{
    end();
    label_ = label;
    // At least 1, so that draw() never divides by zero and the progress counts as active.
    total_ = std::max(total, 1);
    last_shown_ = -1;
    draw(0);
}

void Progress::step(int done)
{
    if (total_ > 0)
        draw(std::clamp(done, 0, total_));
}

void Progress::end()
{
    if (total_ <= 0)
        return;
    if (terminal_)
        err_raw(QStringLiteral("\n"));
    total_ = 0;
}

void Progress::draw(int done)
{
    const int percent = int(qint64(done) * 100 / total_);
    if (terminal_) {
        if (percent == last_shown_)
            return;
        last_shown_ = percent;
        // At 50 percent, 15 of the 30 cells are filled.
        const int filled = percent * kBarWidth / 100;
        err_raw(QStringLiteral("\r%1 [%2%3] %4%").arg(label_, QString(filled, u'#'), QString(kBarWidth - filled, u' '))
                    .arg(percent, 3));
        return;
    }
    // 3 of 8 is 37 percent, quarter 1.
    const int quarter = percent / 25;
    if (quarter == last_shown_)
        return;
    last_shown_ = quarter;
    err_line(QStringLiteral("%1: %2 of %3").arg(label_).arg(done).arg(total_));
}

} // namespace qv::cli
