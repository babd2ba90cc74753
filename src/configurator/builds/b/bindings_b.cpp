// Build B: which control shows which catalogue parameter, and how its edits
// are written. Both channels carry a digit; channel-1 values are mirrored on
// the two-channel page ("A").
#include "builds/bindings.h"

namespace qv::bind {

namespace {

using enum Kind;
// Show rows are indexed by code like Both rows, but their edits are not written by the table. The
// channel-1 calibration rows use it together with a mirror, so Eportata_max and Eportata_maxA are
// two views of CAL_CAPAC1, and neither is written through its row.
constexpr Way Show = Way::Show;
// Only the three Date_pick rows use this. They share one control and differ in part, 0 to 2, which
// selects the word of the clock each parameter receives. The constructor of BindingTable skips
// Write rows when it fills the code index, so an incoming clock value finds no row to show it.
constexpr Way Write = Way::Write;
// This equals the default of Binding::way, but positional initialisation makes a row name it as
// soon as it sets a channel, mirror, scale or part. EstabB needs it to reach C2, whereas EstabA
// can stop at Text and take both defaults, Both and C1.
constexpr Way Both = Way::Both;

// The catalogue names differ from build A's even for the same control: Eportata_max is CAL_CAPAC1
// here and CAL_CAPAC there, so rows cannot be copied across unchecked. Channel and part together
// tell split parameters apart: find(FactoryPoint, C2, 1) gives CFG_PUNTIFS2. The PointWeight rows
// all leave part at 0, so find() reaches only the first of each channel. COM_BAUDBUS feeds two
// boxes, and only CBBaudField falls back to its first item when the index is out of range. Gravity
// rows divide by 100000, so 980665 shows as 9.80665.
constexpr Binding kBindings[] = {
    // ---- functions
    {"estandby", "FUN_STANDBY", SwitchedField, Both, C1, "Cbstandby"},
    {"epassword", "FUN_PASSWORD", SwitchedField, Both, C1, "cbpassword"},
    {"CBpeakA", "FUN_PEAKSEL", Combo},
    {"BtEng", "FUN_LANGUAGE", Language, Both, C1, "BtIta"},
    {"cblogtype", "FUN_DATALOGGER", Logger},
    {"cblogtrigger", "FUN_LOGTRIGGER", Combo},
    {"cbloginterval", "FUN_LOGFREQ", Combo},
    {"cbkeyB1", "FUN_BASEKEY1", Combo},
    {"cbkeyB2", "FUN_BASEKEY2", Combo},
    {"cbkeyB3", "FUN_BASEKEY3", Combo},
    {"cbkeyB4", "FUN_BASEKEY4", Combo},
    {"cbkeyF1", "FUN_BASEKEY5", Combo},
    {"cbkeyF2", "FUN_BASEKEY6", Combo},
    {"cbkeyF3", "FUN_BASEKEY7", Combo},
    {"cbkeyF4", "FUN_BASEKEY8", Combo},
    {"Cbbasescr", "FUN_BASESCREEN", Combo},
    {"eoperator", "FUN_OPERATORCODE", Text},
    {"Date_pick", "DATA_ANNO", Clock, Write, C1, nullptr, 1, nullptr, -1, 0},
    {"Date_pick", "DATA_GIORNO", Clock, Write, C1, nullptr, 1, nullptr, -1, 1},
    {"Date_pick", "DATA_MINUTI", Clock, Write, C1, nullptr, 1, nullptr, -1, 2},

    // ---- calibration: the division box writes step and decimals together
    {"Eportata_max", "CAL_CAPAC1", Capacity, Show, C1, "Eportata_maxA"},
    {"Eportata_maxB", "CAL_CAPAC2", Capacity, Show, C2},
    {"ESensibility", "CAL_SENSIT1", Scaled, Show, C1, "ESensibilityA", 10000, "0.0000"},
    {"ESensibilityB", "CAL_SENSIT2", Scaled, Show, C2, nullptr, 10000, "0.0000"},
    {nullptr, "CAL_VALDIV1", DivisionStep, Show, C1},
    {nullptr, "CAL_VALDIV2", DivisionStep, Show, C2},
    {"CBUnit", "CAL_DECIMAL1", Decimals, Both, C1, "CBUnitA"},
    {"CBUnitB", "CAL_DECIMAL2", Decimals, Both, C2},
    {"epretare", "CAL_PRELOAD1", Weight, Show, C1, "epretareA"},
    {"epretareB", "CAL_PRELOAD2", Weight, Show, C2},
    {"Ezero", "CAL_ZERO1", Text, Show, C1, "EzeroA"},
    {"EzeroB", "CAL_ZERO2", Text, Show, C2},
    {nullptr, "CAL_SPAN1", Span, Show, C1},
    {nullptr, "CAL_SPAN2", Span, Show, C2},
    {nullptr, "CFG_PUNTIZERO1", FactoryPoint, Show, C1, nullptr, 1, nullptr, -1, 0},
    {nullptr, "CFG_PUNTIZERO2", FactoryPoint, Show, C2, nullptr, 1, nullptr, -1, 0},
    {nullptr, "CFG_PUNTIFS1", FactoryPoint, Show, C1, nullptr, 1, nullptr, -1, 1},
    {nullptr, "CFG_PUNTIFS2", FactoryPoint, Show, C2, nullptr, 1, nullptr, -1, 1},
    {"e_sig0", "CAL_ZERO_LINEAR1", LinearZero, Show, C1, "e_sig0A"},
    {"e_sig0B", "CAL_ZERO_LINEAR2", LinearZero, Show, C2},
    {"e_sig1", "CAL_X_LINEAR11", Signal, Show, C1, "e_sig1A", 1, nullptr, -1, 1},
    {"e_sig2", "CAL_X_LINEAR12", Signal, Show, C1, "e_sig2A", 1, nullptr, -1, 2},
    {"e_sig3", "CAL_X_LINEAR13", Signal, Show, C1, "e_sig3A", 1, nullptr, -1, 3},
    {"e_sig4", "CAL_X_LINEAR14", Signal, Show, C1, "e_sig4A", 1, nullptr, -1, 4},
    {"e_sig5", "CAL_X_LINEAR15", Signal, Show, C1, "e_sig5A", 1, nullptr, -1, 5},
    {"e_sig1B", "CAL_X_LINEAR21", Signal, Show, C2, nullptr, 1, nullptr, -1, 1},
    {"e_sig2B", "CAL_X_LINEAR22", Signal, Show, C2, nullptr, 1, nullptr, -1, 2},
    {"e_sig3B", "CAL_X_LINEAR23", Signal, Show, C2, nullptr, 1, nullptr, -1, 3},
    {"e_sig4B", "CAL_X_LINEAR24", Signal, Show, C2, nullptr, 1, nullptr, -1, 4},
    {"e_sig5B", "CAL_X_LINEAR25", Signal, Show, C2, nullptr, 1, nullptr, -1, 5},
    {"Epeso1a", "CAL_Y_LINEAR11", PointWeight, Show, C1, "Epeso1a_A"},
    {"Epeso2a", "CAL_Y_LINEAR12", PointWeight, Show, C1, "Epeso2a_A"},
    {"Epeso3a", "CAL_Y_LINEAR13", PointWeight, Show, C1, "Epeso3a_A"},
    {"Epeso4a", "CAL_Y_LINEAR14", PointWeight, Show, C1, "Epeso4a_A"},
    {"Epeso5a", "CAL_Y_LINEAR15", PointWeight, Show, C1, "Epeso5a_A"},
    {"Epeso1a_B", "CAL_Y_LINEAR21", PointWeight, Show, C2},
    {"Epeso2a_B", "CAL_Y_LINEAR22", PointWeight, Show, C2},
    {"Epeso3a_B", "CAL_Y_LINEAR23", PointWeight, Show, C2},
    {"Epeso4a_B", "CAL_Y_LINEAR24", PointWeight, Show, C2},
    {"Epeso5a_B", "CAL_Y_LINEAR25", PointWeight, Show, C2},
    {"E_G_Cal", "CAL_G_CAL", Gravity, Both, C1, nullptr, 100000, "0.00000"},
    {"E_G_use", "CAL_G_USE", Gravity, Both, C1, nullptr, 100000, "0.00000"},

    // ---- filters and weight parameters
    {"CbFilter", "FLT_FACTOR", Combo, Show},
    {"CBRate", "FLT_OUTRATE", Combo, Show},
    {"Eaverage", "FLT_NUMOLSDATA", Text},
    {"EtMotion", "FLT_TIMEESCMONOT", Text},
    {"EtOscill", "FLT_TIMEOSCILL", Text},
    {"ErOscill", "FLT_RANGEOSCILL", Text},
    {"cbmetric", "PAR_OPERATING_MODE", OperatingMode, Show},
    {"efs", "PAR_FULLSCALE1", FullScale, Show, C1, "efsA"},
    {"efsB", "PAR_FULLSCALE2", FullScale, Show, C2},
    {"EstabA", "PAR_STABILITY1", Text},
    {"EstabB", "PAR_STABILITY2", Text, Both, C2},
    {"EAutozeroA", "PAR_AUTOZERO1", Weight},
    {"EAutozeroB", "PAR_AUTOZERO2", Weight, Both, C2},
    {"cb_trackA", "PAR_ZEROTRACK1", Combo},
    {"cb_trackB", "PAR_ZEROTRACK2", Combo, Both, C2},
    {"EzbandA", "PAR_ZEROBAND1", Text},
    {"EzbandB", "PAR_ZEROBAND2", Text, Both, C2},
    {"Cb_ZeroAll", "PAR_ZEROALL", Combo},
    {"lb_range1", "CAL_RANGE1", PointWeight},
    {"lb_range2", "CAL_RANGE2", PointWeight},

    // ---- communication
    {"CBProt1", "COM_PROT232", Combo},
    {"CBBaud1", "COM_BAUD232", Combo},
    {"CBFrame1", "COM_FRAME232", Combo},
    {"CBProt2", "COM_PROTBUS", Combo},
    {"cbeth_prot", "COM_PROTBUS", Combo},
    {"CBBaud2", "COM_BAUDBUS", Combo},
    {"CBBaudField", "COM_BAUDBUS", ComboOrFirst},
    {"CBFrame2", "COM_FRAMEBUS", Combo},
    {"MEIP", "COM_IPADDR1", IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MEIP", "COM_IPADDR2", IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MEIP", "COM_IPADDR3", IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MEIP", "COM_IPADDR4", IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"MESNET", "COM_SUBNET1", IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MESNET", "COM_SUBNET2", IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MESNET", "COM_SUBNET3", IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MESNET", "COM_SUBNET4", IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"MEGATE", "COM_GATEWAY1", IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MEGATE", "COM_GATEWAY2", IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MEGATE", "COM_GATEWAY3", IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MEGATE", "COM_GATEWAY4", IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"eporta", "COM_SERVERPORT", Text},
    {"cbcomd1", "COM_PARAM1", Combo},
    {"cbcomd2", "COM_PARAM2", Combo},
    {"CB_Moduli", "COM_MODULI", Combo},
    {"cbenable", "COM_ENABLEBUS", Check},
    {"cbinput", "COM_INPAGEBUS", ComboText},
    {"cboutput", "COM_OUTPAGEBUS", ComboText},

    // ---- analog output
    {"Eanazero", "ANA_ZERO", Weight},
    {"EanaFS", "ANA_FULLSCALE", Weight},
    {"CBAnaMode", "ANA_MODE", Combo},
    {"CBRange", "ANA_RANGE", Combo},

    // ---- factory options
    {"CBcella", "CFG_INPUTTYPE", Combo},
    {"cbhardware", "CFG_FIELDBUS", Fieldbus},
    {"CBanalog", "CFG_OUTAN", AnalogBoard},
    {"cbmemory", "CFG_MEMORY", Memory, Both, C1, "cb_memory"},
};

} // namespace

// bindings() reaches this for Build::B through its own declaration in bindings.cpp, so the
// function needs external linkage and must keep the same name, namespace and empty parameter list.
// It has to stay below kBindings, whose size must be known where the span is made.
std::span<const Binding> bindings_b()
{
    // The span refers to the rows in place. Each Bound holds a pointer to its Binding, and the
    // tables in binding_table() last until the program ends, so the array must last as long;
    // static storage gives it that. The rows are const, so no user can alter a binding through the
    // span.
    return kBindings;
}

} // namespace qv::bind
