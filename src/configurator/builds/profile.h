#pragma once
// Everything that differs between the three builds, by meaning. Code outside
// builds/ asks the profile instead of testing the build or writing a build's
// code numbers; a branch on the build stays only where a page layout itself
// differs, and says so.

#include "builds/variant.h"

#include <QString>

#include <array>
#include <span>

namespace qv {

struct CodeRange {
    int first = -1;
    int last = -2;
    bool contains(int code) const { return code >= first && code <= last; }
};

// The analogue output's trim entries read when the calibration panel opens.
struct TrimCodes {
    int offset = -1;     // USR_OFFANA and its kin
    int full_scale = -1; // USR_FSANA and its kin
};

// Where the bars, pages and setup-style buttons sit, and the window sizes.
struct WindowGeometry {
    int page_width;
    int sp1_top;
    int sp1_width;
    std::array<int, 2> home;        // width, height
    std::array<int, 2> setup;
    std::array<int, 10> setup_left; // Button1..Button9 by number; 0 = no such button
    // A window past the screen's edge comes back 50 px inside it; otherwise
    // it moves to the screen's top or left.
    bool pulls_back_from_edge;
    // The setup bar of a two-channel model drops its analogue slot; where
    // not, every model of the build has the same bar.
    bool two_channel_bar = true;
    // The analogue-output controls are refreshed at every style change,
    // two-channel models included.
    bool analog_controls_every_style = false;
};

// A page of the window: its number and the caption of its box.
struct PageCaption {
    int number;
    const char* caption;
};

// The home page's firmware-update button.
struct UpdateButton {
    const char* name;
    int left, top;
    bool enabled_at_start; // else only once a port has been configured
};

// Where a button of a page sits; its size is the page's own.
struct ButtonPlace {
    int left, top;
};

// A tile of the Launcher that starts this build.
struct LauncherTile {
    int number;        // 1..6 on the Launcher
    const char* name;  // the tile's design name
};

// Live values read after every poll (-1: the build has no such value).
struct LiveCodes {
    int status[2], net[2], points[2], converted[2];
    int supply;
    int zero[2], fs[2];  // factory points at 0 and 2 mV/V
    int inout;           // inputs and outputs in an entry of their own (-1: the status word's high byte)
    int touch_x, touch_y; // where the touch screen was touched
    int touch_keys;      // first of the four touch-key readings
    int cells = -1;      // first of the eight cells' converter counts of a multi-cell input
};

// The input and output LEDs: how many, and the mask of the first of each in
// the in/out bits (the next ones follow it).
struct IoLeds {
    int inputs, outputs;
    int first_input, first_output;
    bool outputs_as_switches; // forced with switches that also show the state, not lamps
};

// What the weight panel shows besides the main display.
enum class WeightPanel {
    NetOnly,             // one channel, always the net weight: the status bits give no texts
    ChannelRows,         // two-channel models: a row per channel
    ChannelRowsAndTotal, // and a row with their sum
};

// The refresh step after the display, lamps and graphs.
enum class LiveExtra {
    TouchKeys,      // the touch keys' bars
    TouchPoint,     // where the touch screen was last touched
    BalancingStart, // balancing may start once the link is ready
};

struct LivePanelRules {
    LiveCodes codes;
    IoLeds io;
    WeightPanel weight_panel;
    bool digital_channel_rows;    // the channel rows use the display's digital font too
    LiveExtra extra;
    int lamp_on, lamp_off;        // colour values (0x00BBGGRR)
    bool shows_scale_range;       // the active range of a multi-range scale under the lamps
    bool full_scale_per_channel;  // a full-scale label per channel, else both on one
    bool points_and_signal;       // the information panel shows points, signal and supply
    const char* signal_label[2];  // the information panel's signal label per channel
    bool single_channel_copies;   // a single-channel model fills the test page's per-channel copies too
    // Analogue output estimate.
    bool analog_sums_channels;    // a two-channel model's output follows the sum of both
    bool analog_mirrors_positive_bipolar;
    const char* analog_error;     // the log line's head when an edit holds no number
    bool analog_on_test_page;     // the hardware test page shows the estimate too
    // Filter graph.
    bool filter_zero_in_counts;   // the zero edit holds a whole converter count
    bool filter_sums_channels;    // a two-channel model plots one pair: the sum of both
    double filter_min_span;       // least span of the value axis, share of full scale (0: none)
    double filter_pad;            // half of that least span when it applies
};

// The settings backup file and the factory reset of the Backup page.
struct BackupRules {
    const char* filter;          // the file dialogs' filter
    const char* extension;       // their default extension, without the dot
    const char* family;          // the family written and accepted; null: the model prefix, any of them
    int default_program;         // the firmware code assumed when none is known
    int default_release;
    bool header_always_long;     // the reader finds the header at 768 whatever the length
    bool compares_program_text;  // the file's program is compared as text with the firmware code
    int operating_mode_code;     // checked after a restore (-1: the build has no such check)
    bool paints_load_green;      // the factory page's "Load" turns green after its restore
    int reset_code;              // configuration command of the factory reset
    int reset_wait_ms;           // the instrument's time to answer it
    bool restore_reformats_second_channel; // the second channel's weight fields after a restore
};

// The splash caption's gradient before any branding (-1: the splash's own).
struct SplashColours {
    int from = -1; // colour values (0x00BBGGRR)
    int to = -1;
};

// An option box's item shown before an instrument filled it.
struct DefaultItem {
    const char* box;
    int index;
};

// The device search's picture of an instrument: a file in img/ beside the
// program when present, else the built-in drawing.
struct SearchPicture {
    const char* prefix;   // model prefix it shows; nullptr: every other model
    const char* file;     // under img/
    const char* resource; // built-in drawing
};

// One ready-made filter: its name, the conversion rate's item and the four
// manual values it stands for.
struct FilterPreset {
    const char* name;
    int rate;
    int average, time_monot, time_oscill, range_oscill;
};

// Filter parameters of the filters page.
struct FilterCodes {
    int factor, rate, average, time_monot, time_oscill, range_oscill;
};

// The multi-cell input's logical commands: zero every cell, start a balancing
// with the sample weight, balance the cell the weight stands on (-1: none).
struct BalancingCodes {
    int zero_command = -1, start_command = -1, cell_command = -1;
};

// A channel's calibration parameters (-1: the build has none) and the
// logical commands of its zero, span and table zero.
struct CalibrationCodes {
    int capacity, sensitivity, preload, full_scale;
    int division, decimals, zero, span, zero_linear;
    std::array<int, 5> x_linear, y_linear;
    int zero_command, span_command, table_zero_command;
};

// Where the output test finds the present state of the outputs.
enum class OutputState {
    Switches,      // the page's two switches are the state: the mask is built from them
    InOutHighByte, // the in/out entry's high byte (its low byte holds the inputs)
    StatusBits11,  // the status word's bits 11..14
};

// The hardware test page, the network parameters and the logger memory.
struct HardwareRules {
    OutputState output_state;
    int network_send_command; // configuration command: take up the network parameters
    int memory_erase_command; // configuration command: empty the logger memory
    // Programs whose instrument has no logger memory: the logger group and
    // the memory settings stay hidden there.
    std::span<const int> programs_without_memory;
    // Whether the memory type also shows the "Memory settings" group.
    bool memory_group_follows;
    // The test page's group of the tests it cannot run (build B names it after the page).
    const char* test_title;
};

// The analogue output stage and the factory calibration of the input.
struct FactoryRules {
    int analog_range;           // the output's range entry (ANA_RANGE and its kin)
    bool rereads_trims;         // each fine step reads both trims first: the instrument may have moved them
    int doubled_wait_code;      // the large-step code that waits twice as long after each send (-1: none)
    std::array<int, 2> reset;   // configuration commands of the instrument reset, in this order
    int cell_zero_first;        // a cell's input zero: this + cell - 1 (-1: no cells of their own)
    int cell_fs_first;          // a cell's input full scale, the same way
    bool waits_after_zero;      // the zero is given time to settle before the configuration is read again
};

struct BuildProfile {
    Build build;

    // ---- installation and the Launcher's tile -----------------------------------
    const char* folder;           // sub-folder of the installation
    std::span<const LauncherTile> tiles;
    const char* default_prefix;   // definition-file prefix before identification
    BackupRules backup;

    // ---- catalogue and definition files ---------------------------------------
    int code_count;               // codes of the build; also the "no code" value
    bool codes_by_position;       // entries are bound to codes by their place in the file, not by name
    int entry_limit;              // largest definition table
    int double_bytes;             // image bytes of a type-7 entry (0: the type carries nothing)
    int default_reg_config;       // first configuration register before a file is loaded
    int default_program;          // program assumed before identification
    int default_release;
    // Program whose definition files keep the ALTRO group without saying so
    // (-1: every program keeps what its file says).
    int altro_program;

    // ---- codes with a meaning of their own ------------------------------------
    int firmware_code;            // first configuration code: high byte first from here
    int command_code;             // the configuration command register
    int store_setup_command = 7;  // instrument command that stores the setup
    int store_config_command;     // configuration command that stores the configuration
    int clock_active_code;        // read after connecting where the model has a clock (-1: none)
    TrimCodes trim;
    CodeRange linear_points;      // single reads of these carry mV/V, not counts
    std::span<const int> secret_codes; // passwords and operator codes: never logged
    int address_code;             // the instrument's own slave address, read by the device search

    // ---- link behaviour ---------------------------------------------------------
    int recover_interval_ms;
    bool chunked_configuration;   // the configuration is read 32 bytes at a time, each checked
    bool logs_read_exceptions;    // exception answers to a block read are logged too
    bool exception_log_with_frame; // the exception log line carries the whole answer
    bool drains_queue_at_end;     // the worker drops what is pending when it ends
    bool offline_wait_ends_at_shutdown; // going offline stops waiting once shutdown began
    bool identifies_model_family; // the release byte's top bit names the model (626/410)
    bool program_change_resets_layout; // a new program number returns to the home page
    bool refreshes_pages_on_offline;   // switching offline on or off lays the model's pages out again
    bool goes_offline_at_shutdown;
    bool saves_before_worker_stops; // the shutdown saves the settings before it stops the link

    bool stops_backup_read_at_shutdown; // a running backup read is told to give up first

    // ---- acknowledgement buttons (1..4; none in a build without them) ----------
    std::span<const char* const> ack_buttons;

    // ---- window ---------------------------------------------------------------
    WindowGeometry window;
    std::span<const PageCaption> pages; // in stack order, the home page (0) first
    UpdateButton update_button;
    std::span<const DefaultItem> default_items;
    bool reads_branding;          // img/std.cfg names the product and its colours
    SplashColours splash;
    bool message_boxes_in_window_colour;
    bool key_lock_pictures;       // the Functions page shows the four key-lock pictures
    bool snapshots_address;       // the Communications page remembers the address it opened with
    bool tools_close_com;         // a tool may be marked to have the serial port released first
    std::span<const SearchPicture> search_pictures; // the device search's card
    bool reads_system_decimal_separator; // the CSV log writes numbers with the desktop's separator

    // ---- live panel ---------------------------------------------------------------
    LivePanelRules live;

    // ---- calibration and filters ----------------------------------------------------
    std::array<CalibrationCodes, 2> calibration; // by channel
    int analog_full_scale;        // follows the full scale of a theoretical calibration
    std::array<int, 2> gravity;   // at calibration, at use (-1: none)
    int tare_command = 2;
    int second_tare_command;      // sent after the tare on the two-channel model (-1: none)
    int sensitivity_cells;        // sensitivities per cell (0: one per channel)
    BalancingCodes balancing;
    int cell_count_code;          // number of cells (-1: none)
    bool keeps_calibration_log;
    // The calibration page's Report (120 x 30): clear of every control the
    // build's models show there.
    ButtonPlace report_button;
    FilterCodes filter;
    bool filter_names_from_table; // the bandwidth list is rebuilt from the model's table
    bool filter_needs_stability_offline; // a filter change asks for a stable weight also offline

    HardwareRules hardware;
    FactoryRules factory;

    // ---- model rules ------------------------------------------------------------
    // The two-channel model: its pages, panels and command bytes differ.
    bool two_channel(const QString& model_prefix, int program) const;
    // The logical command's byte on the wire for this model.
    int command_byte(const QString& model_prefix, int program, int command) const;
    // Whether a connection reads the clock-active entry of this model.
    bool reads_clock_active(const QString& model_prefix, int program, int release) const;
    bool is_secret(int code) const;
    const SearchPicture& search_picture(const QString& model_prefix) const;
    // The backup file of this model is the long one (header at 768, 896 bytes).
    bool long_backup(const QString& model_prefix, int program) const;
    // The analogue output estimate never leaves 0..full scale (-full scale in bipolar mode).
    bool analog_within_full_scale(const QString& model_prefix, int program) const;
    // The supply is reported in tenths of a volt, else in volts.
    bool supply_in_tenths(const QString& model_prefix) const;
    // The ten presets of this model (index 0 "Manual" carries no values).
    std::span<const FilterPreset, 10> filter_presets(const QString& model_prefix, int program) const;
    // The two-channel model never lets the conversion rate be chosen.
    bool filter_rate_locked(const QString& model_prefix, int program) const;
};

const BuildProfile& profile(Build build);

} // namespace qv
