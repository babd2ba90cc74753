// Build A: which control shows which catalogue parameter, and how its edits
// are written. Channel-1 values are mirrored on the two-channel page ("A").
#include "builds/bindings.h"

namespace qv::bind {

namespace {

using enum Kind;
// Way is a scoped enum and "using enum Kind" opens only Kind's names, so the rows need this
// constant to say Show bare. A Show row still enters the code index, so a value arriving for its
// code can be shown or kept, but the table does not write edits back. The rows without a control,
// such as CAL_SPAN, are Show because there is nothing to edit.
constexpr Way Show = Way::Show;
// BindingTable leaves Write rows out of its code index, so showing() never returns the clock rows,
// even though DATA_ANNO has a code like other parameters. They remain in all() and can be found by
// kind: find(Clock, C1, 2) gives DATA_MINUTI. Changing them to Both would put them in the index
// and offer the pickers each word as a value to show.
constexpr Way Write = Way::Write;
// Both is also Binding's default, so a plain Combo row can stop after its kind. A row that needs a
// later field must spell out the fields before it, because the values are matched by position:
// EHys1 fills mirror, scale and pattern with nullptr, 1 and nullptr to reach its limit of 65535,
// and the IpByte rows add -1 for the limit to reach part.
constexpr Way Both = Way::Both;

// Row order matters twice. showing() lists a code's rows in this order, so COM_PROTBUS yields
// CBProt2, then cbeth_prot. find() stops at the first row with the asked kind, channel and part,
// so Fieldbus yields COPY_FIELDBUS, not the CFG_FIELDBUS row below it, and Signal, C2, 3 yields
// CAL_X_LINEAR23. The names must match build A's catalogue: one it lacks gets code -1, is left out
// of the index and makes complete() false. Scaled rows show the value divided by their scale, so a
// sensitivity of 20000 reads 2.0000 and a timer of 150 reads 1.50.
constexpr Binding kBindings[] = {
    // ---- functions
    {"estandby", "FUN_STANDBY", SwitchedField, Both, C1, "Cbstandby"},
    {"Cblockt", "FUN_KEYLOCK", KeyLock},
    {"epassword", "FUN_PASSWORD", SwitchedField, Both, C1, "cbpassword"},
    {"CBpeak", "FUN_PEAKSEL", Combo},
    {"cblogtype", "FUN_DATALOGGER", Logger},
    {"cblogtrigger", "FUN_LOGTRIGGER", Combo},
    {"cbloginterval", "FUN_LOGFREQ", Combo},
    {"cb_led1", "FUN_LED1", Combo},
    {"cb_led2", "FUN_LED2", Combo},
    {"cb_led3", "FUN_LED3", Combo},
    {"cb_led4", "FUN_LED4", Combo},
    {"Date_pick", "DATA_ANNO", Clock, Write, C1, nullptr, 1, nullptr, -1, 0},
    {"Date_pick", "DATA_GIORNO", Clock, Write, C1, nullptr, 1, nullptr, -1, 1},
    {"Date_pick", "DATA_MINUTI", Clock, Write, C1, nullptr, 1, nullptr, -1, 2},

    // ---- calibration: the division box writes step and decimals together
    {"Eportata_max", "CAL_CAPAC", Capacity, Show, C1, "Eportata_maxA"},
    {"Eportata_maxB", "CAL_CAPAC2", Capacity, Show, C2},
    {"ESensibility", "CAL_SENSIT", Scaled, Show, C1, "ESensibilityA", 10000, "0.0000"},
    {"ESensibilityB", "CAL_SENSIT2", Scaled, Show, C2, nullptr, 10000, "0.0000"},
    {nullptr, "CAL_VALDIV", DivisionStep, Show, C1},
    {nullptr, "CAL_VALDIV2", DivisionStep, Show, C2},
    {"CBUnit", "CAL_DECIMAL", Decimals, Both, C1, "CBUnitA"},
    {"CBUnitB", "CAL_DECIMAL2", Decimals, Both, C2},
    {"epretare", "CAL_PRELOAD", Weight, Show, C1, "epretareA"},
    {"epretareB", "CAL_PRELOAD2", Weight, Show, C2},
    {"Ezero", "CAL_ZERO", Text, Show, C1, "EzeroA"},
    {"EzeroB", "CAL_ZERO2", Text, Show, C2},
    {nullptr, "CAL_SPAN", Span, Show, C1},
    {nullptr, "CAL_SPAN2", Span, Show, C2},
    {nullptr, "CFG_PUNTIZERO", FactoryPoint, Show, C1, nullptr, 1, nullptr, -1, 0},
    {nullptr, "CFG_PUNTIZERO2", FactoryPoint, Show, C2, nullptr, 1, nullptr, -1, 0},
    {nullptr, "CFG_PUNTIFS", FactoryPoint, Show, C1, nullptr, 1, nullptr, -1, 1},
    {nullptr, "CFG_PUNTIFS2", FactoryPoint, Show, C2, nullptr, 1, nullptr, -1, 1},
    {"e_sig0", "CAL_ZERO_LINEAR", LinearZero, Show, C1, "e_sig0A"},
    {"e_sig0B", "CAL_ZERO_LINEAR2", LinearZero, Show, C2},
    // The points interleave the channels in this catalogue.
    {"e_sig1", "CAL_X_LINEAR1", Signal, Show, C1, "e_sig1A", 1, nullptr, -1, 1},
    {"e_sig1B", "CAL_X_LINEAR21", Signal, Show, C2, nullptr, 1, nullptr, -1, 1},
    {"e_sig2", "CAL_X_LINEAR2", Signal, Show, C1, "e_sig2A", 1, nullptr, -1, 2},
    {"e_sig2B", "CAL_X_LINEAR22", Signal, Show, C2, nullptr, 1, nullptr, -1, 2},
    {"e_sig3", "CAL_X_LINEAR3", Signal, Show, C1, "e_sig3A", 1, nullptr, -1, 3},
    {"e_sig3B", "CAL_X_LINEAR23", Signal, Show, C2, nullptr, 1, nullptr, -1, 3},
    {"e_sig4", "CAL_X_LINEAR4", Signal, Show, C1, "e_sig4A", 1, nullptr, -1, 4},
    {"e_sig4B", "CAL_X_LINEAR24", Signal, Show, C2, nullptr, 1, nullptr, -1, 4},
    {"e_sig5", "CAL_X_LINEAR5", Signal, Show, C1, "e_sig5A", 1, nullptr, -1, 5},
    {"e_sig5B", "CAL_X_LINEAR25", Signal, Show, C2, nullptr, 1, nullptr, -1, 5},
    {"Epeso1a", "CAL_Y_LINEAR1", PointWeight, Show, C1, "Epeso1a_A"},
    {"Epeso1a_B", "CAL_Y_LINEAR21", PointWeight, Show, C2},
    {"Epeso2a", "CAL_Y_LINEAR2", PointWeight, Show, C1, "Epeso2a_A"},
    {"Epeso2a_B", "CAL_Y_LINEAR22", PointWeight, Show, C2},
    {"Epeso3a", "CAL_Y_LINEAR3", PointWeight, Show, C1, "Epeso3a_A"},
    {"Epeso3a_B", "CAL_Y_LINEAR23", PointWeight, Show, C2},
    {"Epeso4a", "CAL_Y_LINEAR4", PointWeight, Show, C1, "Epeso4a_A"},
    {"Epeso4a_B", "CAL_Y_LINEAR24", PointWeight, Show, C2},
    {"Epeso5a", "CAL_Y_LINEAR5", PointWeight, Show, C1, "Epeso5a_A"},
    {"Epeso5a_B", "CAL_Y_LINEAR25", PointWeight, Show, C2},
    {"E_G_Cal", "G_CAL", Gravity, Both, C1, nullptr, 100000, "0.00000"},
    {"E_G_use", "G_USE", Gravity, Both, C1, nullptr, 100000, "0.00000"},

    // ---- filters and weight parameters
    {"CbFilter", "FLT_FACTOR", Combo, Show},
    {"CBRate", "FLT_OUTRATE", Combo, Show},
    {"Eaverage", "FLT_NUMOLSDATA", Text},
    {"EtMotion", "FLT_TIMEESCMONOT", Text},
    {"EtOscill", "FLT_TIMEOSCILL", Text},
    {"ErOscill", "FLT_RANGEOSCILL", Text},
    {"efs", "PAR_FULLSCALE", FullScale, Show, C1, "efsA"},
    {"efsB", "PAR_FULLSCALE2", FullScale, Show, C2},
    {"Estab", "PAR_STABILITY", Text},
    {"Estab_ch2", "PAR_STABILITY2", Text, Both, C2},
    {"EAutozero", "PAR_AUTOZERO", Weight},
    {"EAutozero_ch2", "PAR_AUTOZERO2", Weight, Both, C2},
    {"cb_track", "PAR_ZEROTRACK", Combo},
    {"cb_track_ch2", "PAR_ZEROTRACK2", Combo, Both, C2},
    {"Ezband", "PAR_ZEROBAND", Text},
    {"Ezband_ch2", "PAR_ZEROBAND2", Text, Both, C2},
    {"cb_zeroall", "PAR_ZEROALL", Combo},
    {"cbmetric", "OP_MODE", OperatingMode, Show},
    {"lb_range1", "CAL_RANGE1", PointWeight},
    {"lb_range2", "CAL_RANGE2", PointWeight},

    // ---- inputs and outputs; set point 2 and output 2 follow channel 2
    {"CbFunz1", "IO_INFUN1", Combo},
    {"CbFunz2", "IO_INFUN2", Combo},
    {"CBMode1", "IO_OUTPARAM1", Combo},
    {"CBMode2", "IO_OUTPARAM2", Combo},
    {"CbType1", "IO_OUTLOGIC1", Combo},
    {"CBType2", "IO_OUTLOGIC2", Combo},
    {"CBSign1", "IO_OUTPOLAR1", Combo},
    {"CBSign2", "IO_OUTPOLAR2", Combo},
    {"CBStab1", "IO_OUTSTABLE1", Combo},
    {"CBStab2", "IO_OUTSTABLE2", Combo},
    {"EHys1", "IO_OUTHYST1", Weight, Both, C1, nullptr, 1, nullptr, 65535},
    {"EHys2", "IO_OUTHYST2", Weight, Both, C2, nullptr, 1, nullptr, 65535},
    {"ETime1", "IO_OUTTIMER1", Scaled, Both, C1, nullptr, 100, "0.00"},
    {"ETime2", "IO_OUTTIMER2", Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay1", "IO_OUTDELAY1", Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay2", "IO_OUTDELAY2", Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EVal1", "SETPOINT1", Weight, Both, C1, "lb_Setpoint"},
    {"EVal2", "SETPOINT2", Weight, Both, C2},

    // ---- communication; the Ethernet protocol box is written by the model
    {"CBProt1", "COM_PROT232", Combo},
    {"CBBaud1", "COM_BAUD232", Combo},
    {"CBFrame1", "COM_FRAME232", Combo},
    {"CBProt2", "COM_PROTBUS", Combo},
    {"cbeth_prot", "COM_PROTBUS", Combo, Show},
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
    {"cbenable", "COM_ENABLEBUS", Check},
    {"cbinput", "COM_INPAGEBUS", ComboText},
    {"cboutput", "COM_OUTPAGEBUS", ComboText},
    {"cbeth_mode", "MODE_ETH", Combo},
    {"CB_Byte_Mode", "COM_BYTE", Combo},
    {"cb_eol", "COM_EOL", Combo},

    // ---- analog output
    {"Eanazero", "ANA_ZERO", Weight},
    {"EanaFS", "ANA_FULLSCALE", Weight},
    {"CBMode", "ANA_MODE", Combo},
    {"CBRange", "ANA_RANGE", Combo},

    // ---- dosing; the zero time is held within its limit by the page
    {"Cb_DosMode", "DOS_MODE", Combo},
    {"lb_maximum", "DOS_MAX", Weight},
    {"lb_Preset", "DOS_PRESET", Weight},
    {"Lb_Coda", "DOS_FLY", Weight},
    {"E_Zero_Time", "DOS_TIME", Text, Show},

    // ---- factory options: both fieldbus codes fill both boxes; the copy's
    // box is written by the page, which also marks the setup changed
    {"cb_fieldbus", "COPY_FIELDBUS", Combo, Show},
    {"cbhardware", "COPY_FIELDBUS", Fieldbus, Show},
    {"CBcella", "CFG_INPUTTYPE", Combo},
    {"cb_fieldbus", "CFG_FIELDBUS", Combo, Show},
    {"cbhardware", "CFG_FIELDBUS", Fieldbus},
    {"CBanalog", "CFG_OUTAN", AnalogBoard},
    {"cbmemory", "CFG_MEMORY", Memory, Both, C1, "cb_memory"},
};

} // namespace

// This stands outside the unnamed namespace because bindings.cpp calls it for Build::A; with
// internal linkage that call would not link. The declaration is written by hand in bindings.cpp,
// not in bindings.h, so the compiler does not compare the two: a new name or parameter list here
// needs the same change there, or the link fails.
std::span<const Binding> bindings_a()
{
    // The array turns into a span that carries its length, so a row added above needs no count
    // updated. The span copies nothing, and BindingTable keeps the address of each Binding for as
    // long as it lives. That holds only because kBindings has static storage; as a local array the
    // rows would be gone before the first lookup.
    return kBindings;
}

} // namespace qv::bind
