#pragma once
// The analogue output: the user's fine trims, the factory regulation of the
// output stage and its test mode. Headless: the pages show the state and
// start the steps.

#include "builds/profile.h"
#include "weighing/procedure.h"
#include "weighing/store.h"

#include <QTimer>

#include <memory>

namespace qv {

class ParameterModel;

namespace analog {

// Instrument commands of the output stage.
inline constexpr int kEnterRegulation = 147;
inline constexpr int kLeaveRegulation = 148;
inline constexpr int kRegulateVoltage = 149;
inline constexpr int kRegulateCurrent = 150;
inline constexpr int kOffsetUp = 151, kOffsetDown = 152, kOffsetUpLarge = 153, kOffsetDownLarge = 154;
inline constexpr int kFullScaleUp = 155, kFullScaleDown = 156, kFullScaleUpLarge = 157, kFullScaleDownLarge = 158;
// Logical instrument commands: force a test level, store the setup.
inline constexpr int kTestLevel = 6;
inline constexpr int kStoreSetup = 7;
// A Shift-press on a large-step button repeats its code this often.
inline constexpr int kBurst = 11;

// A user trim after one step: trims live in 0..65535.
int trim_step(int value, int delta);

// How long the burst waits after each send when the link does not report
// the command answered first: the command (11 bytes) and its answer (8) on
// the wire at `baud`, twice over for the turnaround and the instrument's
// own time, at least 5 ms and at most 200 ms; `doubled` for the one step
// whose stage settles slower.
int burst_wait_ms(int baud, bool doubled);

} // namespace analog

enum class TrimKind { Offset, FullScale };

// One click of a fine-adjustment button: the trim moves by `delta` and is
// written when it changed. Where the profile says so, both trims are read
// again first, since the instrument may have moved them; each read waits
// up to kRereadMs, longer while it is still on the link, never past kRereadCapMs,
// and the step then goes on with what the instrument last said.
class TrimAdjust : public Procedure {
    Q_OBJECT
public:
    static constexpr int kRereadMs = 300;
    static constexpr int kRereadCapMs = 2000;

    TrimAdjust(Link& link, ParameterModel& model, const BuildProfile& profile, TrimKind kind, int delta,
               QObject* parent = nullptr);
    int value() const { return value_; }
    bool wrote() const { return wrote_; }

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Taratura analogica"); }

private:
    void reread(int index);
    void reread_done(int index, quint64 generation);
    void adjust();
    int trim(int code) const;

    ParameterModel& model_;
    const BuildProfile& profile_;
    TrimKind kind_;
    int delta_;
    int value_ = 0;
    bool wrote_ = false;
    QTimer timer_;
    RequestId reading_ = 0;
    int waited_ms_ = 0;
    quint64 generation_ = 0;
};

// A large-step code sent kBurst times; after each send it waits until the
// link has nothing open or the burst wait passed.
class LargeStepBurst : public Procedure {
    Q_OBJECT
public:
    LargeStepBurst(Link& link, int code, int wait_ms, QObject* parent = nullptr);
    int sent() const { return sent_; }

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Regolazione analogica"); }

private:
    void send_next();

    int code_;
    int wait_ms_;
    int sent_ = 0;
    QTimer timer_;
};

// The factory group of the output stage: idle, regulating after 147, or
// testing with a forced level; both end with 148 and the configuration
// stored. A test switches the range to the one regulated and puts the
// technician's range back at its end.
class AnalogStage : public QObject {
    Q_OBJECT
public:
    enum class Mode { Idle, Regulating, Testing };
    // `store_pending`: what a click on the status line stores, sent first.
    AnalogStage(Link& link, ParameterModel& model, const BuildProfile& profile, std::function<void()> store_pending,
                QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    int item() const { return item_; }
    int saved_range() const { return saved_range_; }

    // Regulation: pending changes stored, 147, then the voltage range's 149,
    // sent whatever the mode group showed before.
    void enter_regulation();
    // Test: the range item that `range_index` belongs to, then `level`.
    void start_test(int range_index, int level);
    // A click on the mode group: 149 / 150 while regulating; while testing
    // the level again, the range written and the trims read.
    void select(int item, int level);
    // A level of the test's trackbar.
    void send_level(int level);
    // One regulation button: its code, once.
    RequestId step(int code);
    // Back to idle: the technician's range back after a test, 148, store.
    void exit();
    // The instrument was reset: it left the stage by itself, nothing is sent.
    void forget() { mode_ = Mode::Idle; }

signals:
    void levelSent(int level);
    void modeChanged(qv::AnalogStage::Mode mode);

private:
    void write_range(int index);

    Link& link_;
    ParameterModel& model_;
    const BuildProfile& profile_;
    std::function<void()> store_pending_;
    Mode mode_ = Mode::Idle;
    int item_ = 0;
    int saved_range_ = 0;
    std::unique_ptr<TrimRead> trims_;
};

} // namespace qv
