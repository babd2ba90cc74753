#pragma once
// The simulated weighing instrument: its memory laid out by the definition
// file of its family, program and release, the Modbus requests it answers,
// and a load-cell model behind the live values. No I/O here: the port feeds
// it request frames and sends what it answers.
//
// Not thread-safe by itself; SimulatedInstrument serialises every call.

#include "fault_plan.h"
#include "hzl_cells.h"
#include "rtu.h"
#include "builds/profile.h"
#include "model/messages.h"
#include "model/parameter_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace qv::sim {

struct InstrumentConfig {
    QString family = "KRV"; // KRV, 626, 410, RBQ, HZL
    int program = 1;
    int release = 6;
    int address = 1;
    // Identification reads are answered whatever address they carry, as the
    // instruments do for a master that does not know the address yet.
    bool ident_any_address = true;
    // The definition files are read from Config/ in the program folder,
    // where the configurator finds them too.
    unsigned noise_seed = 1;
};

Build build_of_family(const QString& family);

class Instrument {
public:
    static std::unique_ptr<Instrument> create(const InstrumentConfig& config, QString* error);

    struct Reply {
        QByteArray bytes;   // with CRC; empty: nothing is sent
        RequestKind kind = RequestKind::Other;
        int code = -1; // a command's logical code, a configuration command's code
    };
    // One request frame as received (CRC included).
    Reply handle(const QByteArray& frame);
    // The kind of a request frame this instrument would act on, without
    // acting on it; none for a damaged frame or one for another address.
    std::optional<RequestKind> heard(const QByteArray& frame) const;

    // Advances the load-cell model.
    void tick(int elapsed_ms);

    // ---- control --------------------------------------------------------
    void set_load(int channel, double load);     // weight units of the channel (integer display units)
    void set_signal(std::optional<double> mvv);  // overrides the load with a signal in mV/V
    void set_noise(double counts) { noise_counts_ = counts; }
    void set_unstable(bool forced) { forced_unstable_ = forced; }
    void set_inputs(int mask) { inputs_ = mask; }
    // The outputs as the instrument's own logic drives them (no test forcing them).
    void set_outputs(int mask) { outputs_ = mask & 0xFF; refresh_live(); }
    void set_keys(const std::array<int, 4>& keys) { keys_ = keys; }
    void set_cell_imbalance(int cell, double fraction);
    // Multi-cell instrument: a load lying on one cell alone, in weight units.
    void set_cell_load(int cell, double load);
    // The fitted load cell of a channel (its rating, not the parameters).
    void set_cell(int channel, double capacity, double mvv);
    // By parameter name (the name in the definition file) or by code ("#12").
    bool set_value(const QString& key, const QString& value);
    std::optional<QString> value(const QString& key);
    void power_cycle();
    // The logger memory: text lines the instrument prints by itself when the
    // operator asks it at the keyboard; the erase code empties it.
    void memory_add(const QByteArray& line) { memory_.push_back(line); }
    const std::vector<QByteArray>& memory() const { return memory_; }
    int memory_erases() const { return memory_erases_; }
    // Counts request bytes that arrived while the instrument was printing.
    void discard_while_printing(int bytes) { discarded_bytes_ += bytes; }
    // The whole SETUP or CONFIG block as the instrument holds it now (setup
    // low byte first, configuration high byte first); a block set must have
    // exactly the block's size.
    QByteArray block(int group) const;
    bool set_block(int group, const QByteArray& bytes);
    void set_address(int address) { config_.address = address; }
    // The wording of the answers where the protocol leaves room (rtu.h).
    void set_answer_shapes(const rtu::AnswerShapes& s) { shaper_.set(s); }
    const rtu::AnswerShapes& answer_shapes() const { return shaper_.shapes(); }

    // ---- observation ------------------------------------------------------
    const InstrumentConfig& config() const { return config_; }
    ParameterModel& model() { return *model_; }
    int requests_seen(RequestKind k) const;
    // Request bytes thrown away unanswered because their frame was incomplete
    // or failed its CRC (a damaged frame cannot be told from a cut one).
    int discarded_bytes() const { return discarded_bytes_; }
    QStringList last_frames(int n) const;
    int last_command() const { return last_command_; }        // logical instrument command
    // Every instrument command received, oldest first: (logical command, argument).
    const std::vector<std::pair<int, quint32>>& commands() const { return commands_; }
    int last_config_command() const { return last_config_command_; }
    // Every request but the polls, oldest first, as "kind code" for commands
    // ("cfgcmd 145", "command 6 50"), "read NAME", "write NAME VALUE" for a
    // parameter, or the kind alone ("config" for the configuration block).
    const std::vector<QString>& journal() const { return journal_; }
    // Forgets it: a long run that never reads it keeps its memory flat.
    void clear_journal() { journal_ = {}; }
    int setup_stores() const { return setup_stores_; }
    int config_stores() const { return config_stores_; }
    int boot_requests() const { return boot_requests_; }
    int outputs() const { return outputs_; }
    std::optional<int> analog_test() const { return analog_test_; }
    QString status_text();

private:
    Instrument(const InstrumentConfig& config, Build build);
    bool load_definition(QString* error);
    void fill_defaults();
    void write_firmware_identity();
    void refresh_live();

    std::optional<int> entry(const QString& name) const;
    std::optional<int> entry_for_key(const QString& key) const; // a name or "#code"
    std::optional<int> channel_entry(const QString& base, int channel) const;
    // The channel of a linearisation signal held in counts (builds A and B),
    // which a single read or write carries in 1/10000 mV/V.
    std::optional<int> linear_signal_channel(int e) const;
    std::optional<double> counts_per_10000_mvv(int channel);
    std::optional<double> number(std::optional<int> e);
    double number_or(std::optional<int> e, double fallback);
    void put(std::optional<int> e, double v);

    QByteArray answer_read(const QByteArray& f, RequestKind& kind);
    QByteArray answer_write(const QByteArray& f, RequestKind& kind);
    QByteArray answer_record_read(const QByteArray& f);
    QByteArray answer_record_write(const QByteArray& f);
    QByteArray exception(quint8 function, quint8 code) const;
    RequestKind classify(const QByteArray& f) const;
    std::optional<QByteArray> register_bytes(int reg) const;
    bool write_registers(int start, const QByteArray& data);
    bool write_entry(int e, int count, const QByteArray& data);

    void instrument_command(quint32 argument, int byte);
    void theoretical_span(int channel);
    void parameter_written(int entry);
    void config_command(int code);
    // The multi-cell model's factory points of one cell (1..8) from its own count.
    void cell_factory_point(int cell, bool full_scale);
    double raw_points(int channel) const;
    double span(int channel);
    int channels() const { return two_channels_ ? 2 : 1; }

    InstrumentConfig config_;
    Build build_;
    // What the instrument is, by meaning: nothing below asks for the build.
    const BuildProfile& profile_;
    // Eight cells add up to one weighing input.
    bool multi_cell() const { return profile_.sensitivity_cells > 0; }
    rtu::AnswerShaper shaper_;
    RecordingSink sink_;
    std::unique_ptr<ParameterModel> model_;
    std::map<QString, int> by_name_;          // last entry of each name
    std::map<int, std::pair<int, int>> regs_; // register -> (entry, word index) outside the blocks
    QByteArray stored_setup_, stored_config_, factory_setup_;

    bool two_channels_ = false;
    // The load cell fitted: rated capacity in weight units and output in mV/V.
    std::array<double, 2> cell_capacity_ {10000, 10000};
    std::array<double, 2> cell_mvv_ {2.0, 2.0};
    std::array<double, 2> load_ {};
    std::array<double, 2> shown_load_ {};
    std::array<double, 2> tare_ {};
    std::array<double, 2> filtered_ {};
    std::array<int, 2> since_change_ms_ {10000, 10000};
    // ---- the multi-cell instrument's cells ----
    CellBank cells_;
    CellCounts cell_counts_ {};
    int fitted_cells();
    CellCounts cell_values(const char* base, double fallback);
    // The total in weight units as the cells add it up.
    double cells_gross(double span);
    void zero_cells();
    // Commands 14 (begin a balancing) and 15 (balance the loaded cell).
    void balancing_command(int cmd, quint32 argument);
    std::optional<double> signal_override_;
    double noise_counts_ = 8;
    bool forced_unstable_ = false;
    int inputs_ = 0;
    int outputs_ = 0;
    bool output_test_ = false;
    std::optional<int> analog_test_;
    std::array<int, 4> keys_ {};
    std::mt19937 rng_;
    std::normal_distribution<double> gauss_ {0.0, 1.0};

    std::map<RequestKind, int> seen_;
    int discarded_bytes_ = 0;
    std::vector<QByteArray> memory_;
    int memory_erases_ = 0;
    std::deque<QString> frames_;
    int last_command_ = -1;
    std::vector<std::pair<int, quint32>> commands_;
    int last_config_command_ = -1;
    int setup_stores_ = 0;
    int config_stores_ = 0;
    int boot_requests_ = 0;
    int request_code_ = -1;
    QString request_note_; // what the journal says of the request being served
    std::vector<QString> journal_;
};

} // namespace qv::sim
