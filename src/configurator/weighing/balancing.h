#pragma once
// Balancing the cells of a multi-cell input: a sample weight put on each
// cell in turn ("Automatic"), or the factors typed ("Manual"). The window
// hands its texts in and shows what comes back; every check runs before
// anything is sent. Each step waits for its own answers, bounded, with the
// event loop running: while one runs, busy() is true and the window takes
// no clicks and does not close. No widgets.

#include "link/link.h"
#include "link/live_data.h"
#include "weighing/store.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace qv {

class ParameterModel;
struct ConfiguratorState;

inline constexpr const char* kBalancingError = "Balancing error! Restart the procedure!";
inline constexpr const char* kNoAnswer = "No answer from the instrument!";
inline constexpr int kBalancingFailed = 65535; // the result that reports a failed balancing

// A factor field as typed: the text to show and, when it may be sent, the
// factor; `refused` holds the error box's text otherwise.
struct FactorEntry {
    QString shown;
    std::optional<double> factor;
    QString refused;
};

class Balancing : public QObject {
    Q_OBJECT
public:
    enum class Phase { Ready, Loading, Finished };
    enum class LoadOutcome {
        NotStable,   // nothing sent
        Loaded,      // the cell asked for was taken over
        NotLoaded,   // another cell was: it is the next one asked for
        Failed,      // the instrument reported a failed balancing, or a cell it cannot have
        NoAnswer,    // the command or its result went unanswered: nothing moves
        Ended,       // the program is ending: nothing more is sent, and nobody is told
    };
    struct Load {
        LoadOutcome outcome = LoadOutcome::NoAnswer;
        int cell = 0;                 // the cell that was asked for
        std::optional<qint64> result; // what the instrument reported
    };

    // `cells`: the number of cells as held by the pages.
    Balancing(Link& link, ParameterModel& model, ConfiguratorState& state, std::function<LiveData()> live,
              std::function<int()> cells, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    int cell() const { return cell_; }
    bool busy() const { return busy_; }

    // The sample field restated in the weight format; none when not a number.
    std::optional<QString> sample_text(const QString& text) const;

    // "Zero": the scale's zero; the cells' calibrated zeros are read back.
    // False when the weight is not stable (nothing sent).
    bool zero();
    // "Set", once the technician agreed: the sample (held to the full scale)
    // starts a balancing. The text shown, or none when the sample is no
    // number above 0 (nothing sent).
    std::optional<QString> set(const QString& sample, double full_scale);
    // "Load": the sample now lies on cell(); sent at most twice.
    Load load();
    // "Manual" shown: each fitted cell's factor read again; none for a cell
    // beyond the number of cells.
    std::array<std::optional<double>, 8> read_factors();
    // The window closes: the span factor is read again, the procedure starts over.
    void close();

    // A factor as typed, held to what one register carries.
    static FactorEntry factor_entry(const QString& text);

private:
    // The answer of `id` once over, none when `ms` passed first; `value`
    // takes what the answer applied to `code`.
    std::optional<Answer> await(RequestId id, int ms, int code = -1, std::optional<double>* value = nullptr);
    std::optional<double> held(int code) const;
    bool stable() const;

    Link& link_;
    ParameterModel& model_;
    ConfiguratorState& state_;
    std::function<LiveData()> live_;
    std::function<int()> cells_;
    StableWeight stable_;
    Phase phase_ = Phase::Ready;
    int cell_ = 1;
    bool busy_ = false;
};

} // namespace qv
