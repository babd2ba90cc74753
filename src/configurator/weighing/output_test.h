#pragma once
// Forcing the instrument's digital outputs from the hardware test page, and
// releasing them. Outputs move machinery: a mask goes out exactly as asked,
// and whoever forced them must be able to tell that a release is owed.

#include "builds/profile.h"
#include "link/link.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qv {

// What the last answered poll said, as far as the outputs are concerned.
struct OutputWords {
    std::optional<qint64> inout;  // the in/out entry, where the build has one
    std::optional<qint64> status; // channel 1's status word
};

class OutputTest : public QObject {
    Q_OBJECT
public:
    static constexpr int kForce = 8;
    static constexpr int kRelease = 9;

    OutputTest(Link& link, const BuildProfile& profile, std::function<OutputWords()> reported,
               QObject* parent = nullptr);

    // The whole mask, bit 0 = output 1 (the switches of the two-output models).
    RequestId send_mask(int mask);
    // One output's bit turned over from the present state.
    RequestId toggle(int bit);
    // The outputs as the test knows them: the last mask sent until a poll
    // answered after it reports them, then what that poll says.
    std::optional<int> present() const;
    // The instrument's report alone (none where the build reports no state).
    std::optional<int> reported() const;
    // False while a mask sent is not yet confirmed by a poll: a view of the
    // outputs must not show an older state meanwhile.
    bool settled() const;
    // True from the first mask sent until the release.
    bool active() const { return active_; }
    // Sends the release when outputs were forced; false when none was owed.
    bool release();

signals:
    // A mask went out (also the release's 0): the page may show it at once.
    void sent(int mask);

private:
    RequestId send(int mask, int command);
    void on_answered(const Answer& a);

    Link& link_;
    const BuildProfile& profile_;
    std::function<OutputWords()> reported_;
    bool active_ = false;
    std::optional<int> last_mask_;
    RequestId last_id_ = 0;
    bool awaiting_ = false;
    quint64 poll_at_answer_ = 0;
};

} // namespace qv
