#pragma once
// The procedures that every build shares: storing what was changed, the
// clock, the end-of-session commands, the analogue trim read, and the
// stable-weight rule of the weighing actions.

#include "builds/profile.h"
#include "weighing/procedure.h"

#include <array>
#include <functional>

namespace qv {

struct ConfiguratorState;
class ParameterModel;

// Stores the setup (instrument command) and/or the configuration
// (configuration command). The unsaved-data flags are cleared by the
// instrument's acknowledgement, so a store that went unanswered leaves them set.
class AcknowledgedStore : public Procedure {
    Q_OBJECT
public:
    AcknowledgedStore(Link& link, const BuildProfile& profile, bool setup, bool config, QObject* parent = nullptr);

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Memorizzazione"); }

private:
    const BuildProfile& profile_;
    bool setup_;
    bool config_;
};

// Writes the three packed clock words whatever the instrument holds: its
// clock runs on, so an equal value is no reason to skip one.
class ClockWrite : public Procedure {
    Q_OBJECT
public:
    // `settle`: once every write is acknowledged the configuration counts as
    // saved, the instrument storing its clock by itself; with `only_changed`
    // a word the instrument already holds is not written. `ack_button` marks
    // the button that turns green on the acknowledgement (0: none).
    ClockWrite(Link& link, ParameterModel& model, ConfiguratorState& state, int first_code, std::array<int, 3> words,
               bool settle, QObject* parent = nullptr, bool only_changed = false, int ack_button = 0);

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Orologio"); }

private:
    ParameterModel& model_;
    ConfiguratorState& state_;
    int first_code_;
    std::array<int, 3> words_;
    bool settle_;
    bool only_changed_;
    int ack_button_;
};

// What the end of a session sends: the analogue and output tests released
// and, when `store_wanted` says so once those are on their way, everything
// stored. All of it is queued at once: the window is closing and does not
// wait answer by answer.
class ShutdownCommands : public Procedure {
    Q_OBJECT
public:
    ShutdownCommands(Link& link, const BuildProfile& profile, std::function<bool()> store_wanted,
                     QObject* parent = nullptr);

    static constexpr int kEndAnalogTest = 0;
    static constexpr int kEndOutputTest = 9;

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Chiusura"); }

private:
    const BuildProfile& profile_;
    std::function<bool()> store_wanted_;
};

// Reads the analogue output's two user trims, shown on the pages as they come.
class TrimRead : public Procedure {
    Q_OBJECT
public:
    TrimRead(Link& link, const BuildProfile& profile, QObject* parent = nullptr);

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Lettura taratura analogica"); }

private:
    const BuildProfile& profile_;
};

// The stable bit counts only from a poll answered during the current
// connection after the procedure's last change: a bit from before a
// reconnection or before the load moved says nothing about the weight now.
class StableWeight {
public:
    StableWeight(const Link& link, std::function<bool()> stable_bit);
    // The procedure changed something (a zero, a point): older polls no longer count.
    void mark_change();
    bool stable() const;

private:
    const Link& link_;
    std::function<bool()> stable_bit_;
    quint64 connection_ = 0;
    quint64 poll_ = 0;
};

} // namespace qv
