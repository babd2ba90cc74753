/*
 * Holds one constant record per build with everything the shared code varies by: tiles, pages,
 * limits, shutdown behaviour, parameter codes and live-data settings. The small tables come first
 * because the records are filled from them. profile() picks the record by the build's enumerator,
 * and the member functions then combine it with the model prefix, program and release that the
 * caller passes, for answers that differ inside one build. Nothing here is modified after
 * initialisation, so the functions keep no state between calls.
 */
#include "builds/profile.h"

#include "builds/c/codes_c.h"
#include "builds/catalogue.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

// The numbers run on across the three builds (1..3, 4, 5), so a tile number belongs to one build
// only.
constexpr LauncherTile kTilesA[] = {{1, "KRV 2250"}, {2, "KRV 38"}, {3, "KRV 410"}};
constexpr LauncherTile kTilesB[] = {{4, "RBQ 5204"}};
constexpr LauncherTile kTilesC[] = {{5, "HZL 9015"}};

constexpr int kSecretA[] = {3};            // FUN_PASSWORD
// Plain indexes into build B's name catalogue. If a name is inserted ahead of them, the code_b()
// lookups follow the shift but these numbers have to be edited by hand.
constexpr int kSecretB[] = {4, 122, 123};  // FUN_PASSWORD, FUN_PASSWORDSETPOINT, FUN_OPERATORCODE
// The same number as codes_c::FUN_PASSWORD.
constexpr int kSecretC[] = {2};            // password

// Goes into build B's hardware entry; build A has an empty list in that place.
constexpr int kNoMemoryB[] = {6, 7, 27};
constexpr int kNoMemoryC[] = {7};

// Order matters: search_picture() takes the first match, and the entry with a null prefix matches
// every model, so it has to stay last. Prefix "410" gets image7.png, while a prefix that is
// neither "KRV" nor "410" falls through to image3.png.
constexpr SearchPicture kPicturesA[] = {
    {"KRV", "image1.png", "KRV2250"}, {"410", "image7.png", "KRV410"}, {nullptr, "image3.png", "PLM626"}};
// With only the null-prefix entry, every model of build B gets the same picture.
constexpr SearchPicture kPicturesB[] = {{nullptr, "image1.png", "RBQ5204"}};
constexpr SearchPicture kPicturesC[] = {{nullptr, "icon.png", "HZL"}};

// The pages each build has and their captions.
constexpr PageCaption kPagesA[] = {
    {0, ""}, {1, "Calibration"}, {2, "Filters"}, {3, "Weight Parameters"}, {4, "In / Out"},
    {5, "Communications"}, {6, "Analogic"}, {7, "Functions"}, {8, "Weight"}, {9, "Backup / Restore"},
    {10, "Documents"}, {11, "TEST HARDWARE"}, {12, "Data Logger"}, {13, "Factory Settings"}, {21, "Calibration"},
};
// There is no page 4 in this build. Its window entry has a matching 0 as the fifth of the ten
// numbers, where builds A and C have 365, so a page added here needs a look at that list too.
constexpr PageCaption kPagesB[] = {
    {0, ""}, {1, "Calibration"}, {2, "Filters"}, {3, "Weight Parameters"},
    {5, "Communications"}, {6, "Analogic"}, {7, "Functions"}, {8, "Weight graph"}, {9, "Backup / Restore"},
    {10, "Files"}, {11, "Test Hardware"}, {12, "Data Logger"}, {13, "Factory Settings"}, {21, "Calibration"},
};
// Page 21, which builds A and B both list, is absent here.
constexpr PageCaption kPagesC[] = {
    {0, ""}, {1, "Calibration"}, {2, "Filters"}, {3, "Weight Parameters"}, {4, "In / Out"},
    {5, "Communications"}, {6, "Analogic"}, {7, "Functions"}, {8, "Weight graph"}, {9, "Restore"},
    {10, "Files"}, {11, "Test Hardware"}, {12, "Data Logger"}, {13, "Factory"},
};

const char* const kAckA[] = {"btZero", "btFS", "bttouchcal", "btpowercal"};
// Differs from build A only in the third name. Build C has no such list and leaves ack_buttons
// empty.
const char* const kAckB[] = {"btZero", "btFS", "btdata", "btpowercal"};

// Option lists left without a selection get these items.
constexpr DefaultItem kDefaultsA[] = {
    {"CBUnit", 9},     {"CBRate", 2},     {"CBSign1", 2},    {"CBSign2", 2},     {"CbFilter", 2},   {"CBBaud1", 3},
    {"CBBaud2", 5},    {"CBpeak", 0},     {"cbhardware", 0}, {"cblogtype", 0},   {"CBtipologPC", 0}, {"CbFunz1", 0},
    {"CbFunz2", 0},    {"CBMode1", 0},    {"CBMode2", 0},    {"CbType1", 0},     {"CBType2", 0},    {"CBStab1", 0},
    {"CBStab2", 0},    {"cbcomd1", 0},    {"cbcomd2", 0},    {"CBProt1", 0},     {"CBProt2", 0},    {"CBFrame1", 0},
    {"CBFrame2", 0},   {"CBMode", 0},     {"CBRange", 0},    {"cblogtrigger", 0}, {"CBcella", 0},   {"CBanalog", 0},
    {"cbmemory", 0},   {"cb_track", 0},   {"cb_memory", 0},  {"cbmetric", 0},    {"cb_zeroall", 0}, {"Cb_DosMode", 0},
    {"cb_eol", 0},     {"cb_fieldbus", 0},
};
// A control name shared with build A has the same item there. Some names differ, though: CBpeakA,
// cb_trackA and cb_trackB stand where build A has CBpeak and cb_track, so an entry cannot be
// copied between the lists without checking the name.
constexpr DefaultItem kDefaultsB[] = {
    {"CBUnit", 9},    {"CBRate", 2},     {"CbFilter", 2},   {"CBBaud1", 3},    {"CBBaud2", 5},     {"CBpeakA", 0},
    {"cbhardware", 0}, {"cblogtype", 0}, {"CBtipologPC", 0}, {"cbcomd1", 0},   {"cbcomd2", 0},     {"CBProt1", 0},
    {"CBProt2", 0},   {"CBFrame1", 0},   {"CBFrame2", 0},   {"CBAnaMode", 0},  {"CBRange", 0},     {"cblogtrigger", 0},
    {"CBcella", 0},   {"CBanalog", 0},   {"cbmemory", 0},   {"cb_trackA", 0},  {"cb_trackB", 0},   {"cb_memory", 0},
    {"cbmetric", 0},  {"cbkeyF1", 0},    {"cbkeyF2", 0},    {"cbkeyF3", 0},    {"cbkeyF4", 0},     {"cbkeyB1", 0},
    {"cbkeyB2", 0},   {"cbkeyB3", 0},    {"cbkeyB4", 0},    {"Cbbasescr", 0},
};
// Every entry agrees with build B's entry of the same name, where there is one; CBpeak and
// cb_track go without the A and B endings used there.
constexpr DefaultItem kDefaultsC[] = {
    {"CBUnit", 9},    {"CBRate", 2},     {"CbFilter", 2},   {"CBBaud1", 3},    {"CBBaud2", 5},    {"CBpeak", 0},
    {"cbhardware", 0}, {"cblogtype", 0}, {"CBtipologPC", 0}, {"cbcomd1", 0},   {"cbcomd2", 0},    {"CBProt1", 0},
    {"CBProt2", 0},   {"CBFrame1", 0},   {"CBFrame2", 0},   {"CBAnaMode", 0},  {"CBRange", 0},    {"cblogtrigger", 0},
    {"CBanalog", 0},  {"cbmemory", 0},   {"cb_track", 0},   {"cb_memory", 0},  {"cbmetric", 0},
};


// Ready-made filters: rate item, average, time monot., time oscill., range oscill.
constexpr FilterPreset kFiltersStandard[] = {
    {"Manual", 0, 0, 0, 0, 0},        {"50 Hz", 3, 5, 20, 4000, 10},    {"25 Hz", 2, 5, 40, 3000, 12},
    {"10 Hz", 1, 5, 80, 2500, 16},    {"5 Hz", 1, 10, 100, 2000, 20},   {"2 Hz", 1, 25, 250, 1500, 25},
    {"1.25 Hz", 0, 10, 300, 1500, 25}, {"1 Hz", 0, 12, 400, 1500, 25},  {"0.7 Hz", 0, 19, 500, 1200, 30},
    {"0.5 Hz", 0, 25, 600, 1000, 30},
};
// KRV program 3: "1 Hz" twice, with different values.
constexpr FilterPreset kFiltersKrv3[] = {
    {"Manual", 0, 0, 0, 0, 0},         {"3.3 Hz", 1, 14, 100, 2000, 34}, {"2.5 Hz", 1, 20, 200, 2000, 34},
    {"1.5 Hz", 1, 33, 200, 2000, 56},  {"1 Hz", 0, 12, 300, 1500, 84},   {"2 Hz", 0, 20, 400, 1500, 112},
    {"1.25 Hz", 0, 25, 700, 1500, 140}, {"1 Hz", 0, 31, 800, 1200, 140}, {"0.7 Hz", 0, 35, 800, 1200, 140},
    {"0.5 Hz", 0, 41, 1000, 1000, 140},
};
// The two-channel RBQ: names as the standard list.
constexpr FilterPreset kFiltersRbq6[] = {
    {"Manual", 0, 0, 0, 0, 0},        {"50 Hz", 0, 2, 160, 6400, 70},   {"25 Hz", 0, 3, 320, 6400, 70},
    {"10 Hz", 0, 5, 480, 4800, 140},  {"5 Hz", 0, 7, 480, 4800, 140},   {"2 Hz", 0, 11, 640, 3200, 140},
    {"1.25 Hz", 0, 13, 800, 3200, 210}, {"1 Hz", 0, 17, 960, 3200, 210}, {"0.7 Hz", 0, 23, 1120, 1920, 210},
    {"0.5 Hz", 0, 29, 1280, 1920, 210},
};
// Columns are as in the standard list, but the rate items reach 5 here against 3 there. "1.25 Hz",
// for example, selects rate item 1, average 8, times 250 and 1500, and range 25. The list needs
// exactly ten rows, because filter_presets() returns a span of fixed length 10 and another count
// would not compile.
constexpr FilterPreset kFiltersC[] = {
    {"Manual", 0, 0, 0, 0, 0},        {"25 Hz", 5, 11, 200, 4000, 16},  {"10 Hz", 4, 9, 200, 3000, 16},
    {"5 Hz", 3, 9, 200, 2500, 16},    {"2 Hz", 2, 13, 200, 2000, 16},   {"1.25 Hz", 1, 8, 250, 1500, 25},
    {"1 Hz", 1, 11, 300, 1500, 25},   {"0.8 Hz", 0, 7, 400, 1500, 25},  {"0.5 Hz", 0, 11, 500, 1200, 30},
    {"0.25 Hz", 0, 19, 600, 1000, 30},
};

// Channel codes of builds A and B by catalogue name; `n` is the channel's
// name suffix and `p` the prefix of its table points ("" / "2", "1" / "2").
#define QV_CAL_CODES(code, n, p, zc, sc, tc)                                                                          \
    CalibrationCodes                                                                                                  \
    {                                                                                                                 \
        code("CAL_CAPAC" n), code("CAL_SENSIT" n), code("CAL_PRELOAD" n), code("PAR_FULLSCALE" n),                    \
            code("CAL_VALDIV" n), code("CAL_DECIMAL" n), code("CAL_ZERO" n), code("CAL_SPAN" n),                      \
            code("CAL_ZERO_LINEAR" n),                                                                                \
            {code("CAL_X_LINEAR" p "1"), code("CAL_X_LINEAR" p "2"), code("CAL_X_LINEAR" p "3"),                      \
             code("CAL_X_LINEAR" p "4"), code("CAL_X_LINEAR" p "5")},                                                 \
            {code("CAL_Y_LINEAR" p "1"), code("CAL_Y_LINEAR" p "2"), code("CAL_Y_LINEAR" p "3"),                      \
             code("CAL_Y_LINEAR" p "4"), code("CAL_Y_LINEAR" p "5")},                                                 \
            zc, sc, tc                                                                                                \
    }

// Fills the second calibration slot of build C, which has one channel. The mark is -1 and not 0
// because 0 is a valid parameter code. The values are positional: nine single codes, two groups of
// five, then three more numbers.
constexpr CalibrationCodes kNoChannel {-1, -1, -1, -1, -1, -1, -1, -1, -1, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, -1, -1, -1};

// The byte the two-channel models expect for each logical command.
constexpr int kTwoChannelBytes[] = {0, 1, 2, 7, 9, 10, 15, 16, 17, 18, 0, 0, 0, 11, 4, 5, 6, 8, 12, 13, 14};

// The records must stand in the order of the Build enumerators, since profile() indexes by value
// and does not look at .build. Where a code or command does not exist, -1 stands for it. Names
// given to code_a() and code_b() are checked by the compiler, plain numbers are not. QV_CAL_CODES
// pastes suffixes onto names: build A's second channel yields CAL_CAPAC2 and CAL_X_LINEAR21, build
// B's first yields CAL_CAPAC1 and CAL_X_LINEAR11. Build C's linear_points 25 and 30 are
// CAL_ZERO_LINEAR and its fifth signal, so they move with those constants.
const BuildProfile kProfiles[] = {
    {
        .build = Build::A,
        .folder = "Krv",
        .tiles = kTilesA,
        .default_prefix = "KRV",
        .backup = {"Setting(*.mem)|*.mem", "mem", nullptr, 1, 6, false, false, 118, true, 160, 5000, false},
        .code_count = 179,
        .codes_by_position = false,
        .entry_limit = 501,
        .double_bytes = 0,
        .default_reg_config = 9000,
        .default_program = 1,
        .default_release = 6,
        .altro_program = 8,
        .firmware_code = 140,
        .command_code = 141,
        .store_config_command = 162,
        .clock_active_code = 177, // CLOCK_ACTIVE
        .trim = {172, 173},       // USR_OFFANA, USR_FSANA
        .linear_points = {22, 33},
        .secret_codes = kSecretA,
        .address_code = code_a("COM_ADDRESS"),
        .recover_interval_ms = 500,
        .chunked_configuration = false,
        .logs_read_exceptions = false,
        .exception_log_with_frame = false,
        .drains_queue_at_end = false,
        .offline_wait_ends_at_shutdown = false,
        .identifies_model_family = true,
        .program_change_resets_layout = false,
        .refreshes_pages_on_offline = true,
        .goes_offline_at_shutdown = false,
        .saves_before_worker_stops = false,
        .stops_backup_read_at_shutdown = false,
        .ack_buttons = kAckA,
        .window = {910, 8, 918, {460, 420}, {930, 630}, {0, 95, 185, 275, 365, 455, 545, 635, 725, 815}, false},
        .pages = kPagesA,
        .update_button = {"Bt_Update", 355, 111, false},
        .default_items = kDefaultsA,
        .reads_branding = true,
        .splash = {},
        .message_boxes_in_window_colour = true,
        .key_lock_pictures = true,
        .snapshots_address = true,
        .tools_close_com = false,
        .search_pictures = kPicturesA,
        .reads_system_decimal_separator = false,
        .live = {
            .codes = {{158, 159}, {160, 161}, {162, 163}, {164, 165}, 167, {146, 147}, {148, 149}, -1, -1, -1, 168},
            .io = {2, 2, 4, 16, true},
            .weight_panel = WeightPanel::ChannelRows,
            .digital_channel_rows = false,
            .extra = LiveExtra::TouchKeys,
            .lamp_on = 16711680, // blue on the window colour
            .lamp_off = 15389113,
            .shows_scale_range = false,
            .full_scale_per_channel = true,
            .points_and_signal = true,
            .signal_label = {"lbsignalA", "lbsignalB"},
            .single_channel_copies = true,
            .analog_sums_channels = false,
            .analog_mirrors_positive_bipolar = false,
            .analog_error = "Errore: Aggiornamento Pannello varie (",
            .analog_on_test_page = true,
            .filter_zero_in_counts = false,
            .filter_sums_channels = false,
            .filter_min_span = 0.0005,
            .filter_pad = 0.001,
        },
        .calibration = {QV_CAL_CODES(code_a, "", "", 4, 5, 13), QV_CAL_CODES(code_a, "2", "2", 18, 19, 20)},
        .analog_full_scale = code_a("ANA_FULLSCALE"),
        .gravity = {code_a("G_CAL"), code_a("G_USE")},
        .second_tare_command = -1,
        .sensitivity_cells = 0,
        .cell_count_code = -1,
        .keeps_calibration_log = true,
        // Below the linearisation pager, over the hidden log group.
        .report_button = {640, 336},
        .filter = {code_a("FLT_FACTOR"), code_a("FLT_OUTRATE"), code_a("FLT_NUMOLSDATA"), code_a("FLT_TIMEESCMONOT"),
                   code_a("FLT_TIMEOSCILL"), code_a("FLT_RANGEOSCILL")},
        .filter_names_from_table = true,
        .filter_needs_stability_offline = false,
        .hardware = {OutputState::Switches, 163, 164, {}, false, "Automatic Test"},
        .factory = {code_a("ANA_RANGE"), false, -1, {161, 160}, -1, -1, false},
    },
    {
        .build = Build::B,
        .folder = "Rbq",
        .tiles = kTilesB,
        .default_prefix = "RBQ",
        .backup = {"Setting(*.rbq)|*.rbq", "rbq", "RBQ", 3, 0, false, false, -1, true, 160, 5000, true},
        .code_count = 159,
        .codes_by_position = false,
        .entry_limit = 501,
        .double_bytes = 0,
        .default_reg_config = 9500,
        .default_program = 3,
        .default_release = 0,
        .altro_program = -1,
        .firmware_code = 129,
        .command_code = 130,
        .store_config_command = 162,
        .clock_active_code = -1,
        .trim = {153, 154},
        .linear_points = {21, 32},
        .secret_codes = kSecretB,
        .address_code = code_b("COM_ADDRESS"),
        .recover_interval_ms = 2000,
        .chunked_configuration = false,
        .logs_read_exceptions = false,
        .exception_log_with_frame = false,
        .drains_queue_at_end = true,
        .offline_wait_ends_at_shutdown = true,
        .identifies_model_family = false,
        .program_change_resets_layout = true,
        .refreshes_pages_on_offline = false,
        .goes_offline_at_shutdown = false,
        .saves_before_worker_stops = true,
        .stops_backup_read_at_shutdown = true,
        .ack_buttons = kAckB,
        .window = {910, 8, 918, {390, 420}, {930, 630}, {0, 95, 185, 275, 0, 365, 455, 545, 635, 725}, false, false, true},
        .pages = kPagesB,
        .update_button = {"Button14", 271, 111, true},
        .default_items = kDefaultsB,
        .reads_branding = true,
        .splash = {},
        .message_boxes_in_window_colour = true,
        .key_lock_pictures = false,
        .snapshots_address = true,
        .tools_close_com = true,
        .search_pictures = kPicturesB,
        .reads_system_decimal_separator = false,
        .live = {
            .codes = {{140, 141}, {142, 143}, {144, 145}, {146, 147}, 149, {135, 138}, {136, 139}, 152, 150, 151, -1},
            .io = {6, 6, 1, 0x100, false},
            .weight_panel = WeightPanel::ChannelRowsAndTotal,
            .digital_channel_rows = true,
            .extra = LiveExtra::TouchPoint,
            .lamp_on = 0, // black on light grey
            .lamp_off = 14079702,
            .shows_scale_range = true,
            .full_scale_per_channel = false,
            .points_and_signal = true,
            .signal_label = {"lbsignal1A", "lbsignal1B"},
            .single_channel_copies = false,
            .analog_sums_channels = true,
            .analog_mirrors_positive_bipolar = true,
            .analog_error = "Errore: Aggiornamento Analogica (",
            .analog_on_test_page = true,
            .filter_zero_in_counts = false,
            .filter_sums_channels = true,
            .filter_min_span = 0,
            .filter_pad = 0,
        },
        .calibration = {QV_CAL_CODES(code_b, "1", "1", 4, 5, 13), QV_CAL_CODES(code_b, "2", "2", 18, 19, 20)},
        .analog_full_scale = code_b("ANA_FULLSCALE"),
        .gravity = {code_b("CAL_G_CAL"), code_b("CAL_G_USE")},
        .second_tare_command = 15,
        .sensitivity_cells = 0,
        .cell_count_code = -1,
        .keeps_calibration_log = true,
        .report_button = {640, 336},
        .filter = {code_b("FLT_FACTOR"), code_b("FLT_OUTRATE"), code_b("FLT_NUMOLSDATA"), code_b("FLT_TIMEESCMONOT"),
                   code_b("FLT_TIMEOSCILL"), code_b("FLT_RANGEOSCILL")},
        .filter_names_from_table = false,
        .filter_needs_stability_offline = true,
        .hardware = {OutputState::InOutHighByte, 163, 164, kNoMemoryB, true, "Hardware Test"},
        .factory = {code_b("ANA_RANGE"), false, -1, {161, 160}, -1, -1, false},
    },
    {
        .build = Build::C,
        .folder = "Hzl",
        .tiles = kTilesC,
        .default_prefix = "HZL",
        .backup = {"Setting(*.hzl)|*.hzl", "hzl", "HZL", 1, 0, true, true, -1, false, 159, 5000, false},
        .code_count = 191,
        .codes_by_position = true,
        .entry_limit = 301,
        .double_bytes = 8,
        .default_reg_config = 9000,
        .default_program = 3,
        .default_release = 0,
        .altro_program = -1,
        .firmware_code = 148,
        .command_code = 149,
        .store_config_command = 161,
        .clock_active_code = -1,
        .trim = {184, 185},
        .linear_points = {25, 30},
        .secret_codes = kSecretC,
        .address_code = codes_c::COM_ADDRESS,
        .recover_interval_ms = 2000,
        .chunked_configuration = true,
        .logs_read_exceptions = true,
        .exception_log_with_frame = true,
        .drains_queue_at_end = false,
        .offline_wait_ends_at_shutdown = true,
        .identifies_model_family = false,
        .program_change_resets_layout = false,
        .refreshes_pages_on_offline = false,
        .goes_offline_at_shutdown = true,
        .saves_before_worker_stops = true,
        .stops_backup_read_at_shutdown = false,
        .ack_buttons = {},
        .window = {914, 10, 914, {390, 550}, {930, 630}, {0, 95, 185, 275, 365, 455, 545, 635, 725, 815}, true, false, true},
        .pages = kPagesC,
        .update_button = {"Button14", 275, 210, true},
        .default_items = kDefaultsC,
        .reads_branding = false,
        .splash = {0x800000, 0xFFFF00},
        .message_boxes_in_window_colour = false,
        .key_lock_pictures = true,
        .snapshots_address = false,
        .tools_close_com = true,
        .search_pictures = kPicturesC,
        .reads_system_decimal_separator = true,
        .live = {
            .codes = {{170, -1}, {171, -1}, {180, -1}, {183, -1}, 182, {-1, -1}, {-1, -1}, -1, -1, -1, -1, codes_c::WGT_PUNTI1},
            .io = {2, 4, 2, 8, false},
            .weight_panel = WeightPanel::NetOnly,
            .digital_channel_rows = false,
            .extra = LiveExtra::BalancingStart,
            .lamp_on = 0,
            .lamp_off = 14079702,
            .shows_scale_range = true,
            .full_scale_per_channel = false,
            .points_and_signal = false, // its cell view shows them
            .signal_label = {"lbsignal1A", "lbsignal1B"},
            .single_channel_copies = true,
            .analog_sums_channels = false,
            .analog_mirrors_positive_bipolar = false,
            .analog_error = "Errore: Aggiornamento Pannello varie (",
            .analog_on_test_page = false, // its cell view computes its own
            .filter_zero_in_counts = true,
            .filter_sums_channels = false,
            .filter_min_span = 0.005,
            .filter_pad = 0.01,
        },
        .calibration = {CalibrationCodes {codes_c::CAL_CAPAC, codes_c::CAL_SENSIT1, codes_c::CAL_PRELOAD, codes_c::PAR_FULLSCALE, codes_c::CAL_VALDIV,
                                          codes_c::CAL_DECIMAL, codes_c::CAL_ZERO, codes_c::CAL_SPAN, codes_c::CAL_ZERO_LINEAR,
                                          {codes_c::CAL_ZERO_LINEAR + 1, codes_c::CAL_ZERO_LINEAR + 2, codes_c::CAL_ZERO_LINEAR + 3,
                                           codes_c::CAL_ZERO_LINEAR + 4, codes_c::CAL_ZERO_LINEAR + 5},
                                          {codes_c::CAL_Y_LINEAR1, codes_c::CAL_Y_LINEAR2, codes_c::CAL_Y_LINEAR3, codes_c::CAL_Y_LINEAR4,
                                           codes_c::CAL_Y_LINEAR5},
                                          4, 5, 13},
                        kNoChannel},
        .analog_full_scale = codes_c::ANA_FULLSCALE,
        .gravity = {codes_c::CAL_G_CAL, codes_c::CAL_G_USE},
        .second_tare_command = -1,
        .sensitivity_cells = 8,
        .balancing = {4, 14, 15},
        .cell_count_code = codes_c::CAL_NCELLS,
        .keeps_calibration_log = false,
        // The balancing group takes the place under the pager: below it.
        .report_button = {640, 386},
        .filter = {codes_c::FLT_FACTOR, codes_c::FLT_OUTRATE, codes_c::FLT_NUMOLSDATA, codes_c::FLT_TIMEESCMONOT, codes_c::FLT_TIMEOSCILL,
                   codes_c::FLT_RANGEOSCILL},
        .filter_names_from_table = false,
        .filter_needs_stability_offline = true,
        .hardware = {OutputState::StatusBits11, 162, 163, kNoMemoryC, true, "Automatic Test"},
        .factory = {codes_c::ANA_RANGE, true, 154, {160, 159}, 164, 172, true},
    },
};

#undef QV_CAL_CODES

} // namespace

// Uses the enumerator's value as the index, so Build has to count 0, 1, 2 in the order of
// kProfiles, and a new build needs its record in the matching place. The reference points at
// static data and can be kept for the whole run.
const BuildProfile& profile(Build build)
{
    return kProfiles[static_cast<int>(build)];
}

// Decides from model and program whether the instrument works with two channels; command_byte()
// and filter_rate_locked() build on the answer. Prefixes are compared exactly, including case, so
// the caller must pass the prefix in the form the tables use.
bool BuildProfile::two_channel(const QString& model_prefix, int program) const
{
    switch (build) {
    case Build::A: return model_prefix == QLatin1String("KRV") && program == 8;
    // The prefix plays no part in this build: program 6 alone decides.
    case Build::B: return program == 6;
    case Build::C: return false;
    }
    // Reached only with a value outside the enumeration. It also gives the function a return on
    // every path.
    return false;
}

// Translates a logical command into the byte to send. Only two-channel models use the table: there
// command 3 becomes 7, 13 becomes 11 and 20, the last entry, becomes 14. Build B's
// second_tare_command, 15, goes out as 5 in program 6. Commands 10, 11 and 12 all map to 0.
int BuildProfile::command_byte(const QString& model_prefix, int program, int command) const
{
    // Both bounds are tested before the table is indexed. The size is cast to int so that the
    // comparison stays signed; a command of -1, the mark for "none", fails the lower bound and is
    // passed through unchanged.
    if (two_channel(model_prefix, program) && command >= 0 && command < int(std::size(kTwoChannelBytes)))
        return kTwoChannelBytes[command];
    // Single-channel models use the logical number itself, and so does any command from 21 up on a
    // two-channel model.
    return command;
}

// True when the clock-active code may be read from this instrument. The profile has to define the
// code, which only build A does (177), and the model must carry that build's default prefix.
// Program 8 is excluded, and program 1 qualifies only from release 12.
bool BuildProfile::reads_clock_active(const QString& model_prefix, int program, int release) const
{
    // For program 1, release 11 gives false and 12 gives true; program 3 passes with any release.
    // The default program 1 with default release 6 therefore gives false.
    return clock_active_code >= 0 && model_prefix == QLatin1String("KRV") && program != 8 && (program != 1 || release >= 12);
}

// True for a single case, program 9 of build A's default prefix. Other prefixes of build A and the
// whole of builds B and C get false.
bool BuildProfile::analog_within_full_scale(const QString& model_prefix, int program) const
{
    return build == Build::A && model_prefix == QLatin1String("KRV") && program == 9;
}

// Tells the caller how to scale the supply reading: with true, 50 means 5.0 volts, with false 50
// volts. Build B is in tenths for every prefix, build A only for its default prefix, and build C
// gets false.
bool BuildProfile::supply_in_tenths(const QString& model_prefix) const
{
    // Build A's instruments of other families report whole volts.
    return build == Build::B || (build == Build::A && model_prefix == QLatin1String("KRV"));
}

// Returns the ten presets that fit the model and program. The span refers to static tables, so it
// stays valid after the call. Identify a preset by its row and not by its name: build A's list for
// program 3 has "1 Hz" at rows 4 and 7, counted from 0, with averages 12 and 31.
std::span<const FilterPreset, 10> BuildProfile::filter_presets(const QString& model_prefix, int program) const
{
    switch (build) {
    case Build::A:
        // Both arrays must keep the same length: the conditional then yields an array of ten,
        // which converts to the fixed-length span. With unequal lengths both would decay to
        // pointers and the return would not compile.
        return model_prefix == QLatin1String("KRV") && program == 3 ? kFiltersKrv3 : kFiltersStandard;
    // Program 6 is the same test that two_channel() makes for this build, so change the two
    // together.
    case Build::B: return program == 6 ? kFiltersRbq6 : kFiltersStandard;
    case Build::C: return kFiltersC;
    }
    return kFiltersStandard;
}

// True only for build B's two-channel program. The presets for that program all have rate item 0,
// so choosing one of them does not ask for another rate.
bool BuildProfile::filter_rate_locked(const QString& model_prefix, int program) const
{
    // The build test is needed because two_channel() is also true for build A's program 8, where
    // the rate stays free.
    return build == Build::B && two_channel(model_prefix, program);
}

// The answer rests on a different input in each build: the prefix in build A, the program in build
// B, and neither in build C, where it is always true.
bool BuildProfile::long_backup(const QString& model_prefix, int program) const
{
    switch (build) {
    // Here it is the "410" prefix that counts, not the default prefix tested by the other
    // functions; the program is ignored.
    case Build::A: return model_prefix == QLatin1String("410");
    case Build::B: return program == 6;
    case Build::C: return true;
    }
    // Unlike the fallback in two_channel(), a value outside the enumeration gives true here.
    return true;
}

// Looks the code up in this build's own list, so the same number can differ between builds: 3 is
// secret in build A but not in B or C. A code that is not listed, including -1, gives false.
bool BuildProfile::is_secret(int code) const
{
    // A linear search is enough, as the longest list has three codes, and the lists need no
    // particular order.
    return std::find(secret_codes.begin(), secret_codes.end(), code) != secret_codes.end();
}

// Finds the picture for a model by taking the first entry that fits. The result refers to an entry
// of the static tables, so the caller does not own it.
const SearchPicture& BuildProfile::search_picture(const QString& model_prefix) const
{
    // The null test comes first because a null prefix means "any model" and is not text to compare
    // with.
    for (const SearchPicture& p : search_pictures)
        if (!p.prefix || model_prefix == QLatin1String(p.prefix))
            return p;
    // The loop already returns for the present tables, since each ends with a null-prefix entry.
    // This line covers a table without one and needs the list to hold at least one entry.
    return search_pictures.back();
}

} // namespace qv
