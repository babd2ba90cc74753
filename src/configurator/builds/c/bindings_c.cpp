// Build C: which control shows which of its named codes, and how its edits
// are written. One channel; the per-cell values are kept by the page itself.
#include "builds/bindings.h"

#include "builds/c/codes_c.h"

namespace qv::bind {

namespace {

using enum Kind;
using namespace codes_c;
// Show rows reach the code index but are not written by the table. Echannel and Epercell use it
// because the page writes them itself. The calibration rows stop right after it, since channel C1
// and no mirror are already the defaults.
constexpr Way Show = Way::Show;
// The clock words go only from the pickers to the instrument. Their rows never enter the code
// index, yet parameter_code() still resolves them, so a clock code that the position table does
// not bind makes complete() false.
constexpr Way Write = Way::Write;
// Rows that end at their kind, such as SETPOINT1, already get this by default. It is spelled out
// where a later field follows: ETime1 passes through Both, C1 and a null mirror to reach scale 100
// and pattern "0.00".
constexpr Way Both = Way::Both;

// The parameters here are codes, so Param's name stays null and parameter_code() searches the
// position table instead of a catalogue; a code not found there becomes -1 and its row is left out
// of the index. Unlike in builds A and B, cbeth_prot and CBBaudField have named codes of their
// own, and CBBaudField is a plain Combo with no fallback to the first item. Every row is on C1.
// The four hysteresis rows accept up to 65535 counts and refuse 65536. A delay of 250 shows as
// 2.50 and is written back without the point, as 250.
constexpr Binding kBindings[] = {
    // ---- functions
    {"estandby", FUN_STANDBY, SwitchedField, Both, C1, "Cbstandby"},
    {"epassword", FUN_PASSWORD, SwitchedField, Both, C1, "cbpassword"},
    {"Cblockt", FUN_KEYLOCK, KeyLock},
    {"CBpeak", FUN_PEAKSEL, Combo},
    {"cblogtype", FUN_DATALOGGER, Logger},
    {"cblogtrigger", FUN_LOGTRIGGER, Combo},
    {"cbloginterval", FUN_LOGFREQ, Combo},
    {"BtEng", FUN_LANGUAGE, Language, Both, C1, "BtIta"},
    {"Date_pick", DATA_ANNO, Clock, Write, C1, nullptr, 1, nullptr, -1, 0},
    {"Date_pick", DATA_GIORNO, Clock, Write, C1, nullptr, 1, nullptr, -1, 1},
    {"Date_pick", DATA_MINUTI, Clock, Write, C1, nullptr, 1, nullptr, -1, 2},

    // ---- calibration: the division box writes step and decimals together;
    // the cells' sensitivities and the signals are the page's own
    {"Eportata_max", CAL_CAPAC, Capacity, Show},
    {nullptr, CAL_VALDIV, DivisionStep, Show},
    {"CBUnit", CAL_DECIMAL, Decimals},
    {"epretare", CAL_PRELOAD, Weight, Show},
    {"Ezero", CAL_ZERO, Text, Show},
    {nullptr, CAL_SPAN, Span, Show},
    {"Epeso1a", CAL_Y_LINEAR1, PointWeight, Show},
    {"Epeso2a", CAL_Y_LINEAR2, PointWeight, Show},
    {"Epeso3a", CAL_Y_LINEAR3, PointWeight, Show},
    {"Epeso4a", CAL_Y_LINEAR4, PointWeight, Show},
    {"Epeso5a", CAL_Y_LINEAR5, PointWeight, Show},
    {"E_G_Cal", CAL_G_CAL, Gravity, Both, C1, nullptr, 100000, "0.00000"},
    {"E_G_use", CAL_G_USE, Gravity, Both, C1, nullptr, 100000, "0.00000"},

    // ---- filters and weight parameters
    {"CbFilter", FLT_FACTOR, Combo, Show},
    {"CBRate", FLT_OUTRATE, Combo, Show},
    {"Eaverage", FLT_NUMOLSDATA, Text},
    {"EtMotion", FLT_TIMEESCMONOT, Text},
    {"EtOscill", FLT_TIMEOSCILL, Text},
    {"ErOscill", FLT_RANGEOSCILL, Text},
    {"efs", PAR_FULLSCALE, FullScale, Show},
    {"Estab", PAR_STABILITY, Text},
    {"EAutozero", PAR_AUTOZERO, Weight},
    {"cb_track", PAR_ZEROTRACK, Combo},
    {"Ezband", PAR_ZEROBAND, Text},
    {"cbmetric", PAR_OPERATING_MODE, OperatingMode, Show},

    // ---- inputs, outputs and set points
    {"CbFunz1", IO_INFUN1, Combo},
    {"CbFunz2", IO_INFUN2, Combo},
    {"CBMode1", IO_OUTPARAM1, Combo},
    {"CBMode2", IO_OUTPARAM2, Combo},
    {"CBMode3", IO_OUTPARAM3, Combo},
    {"CBMode4", IO_OUTPARAM4, Combo},
    {"CbType1", IO_OUTLOGIC1, Combo},
    {"CBType2", IO_OUTLOGIC2, Combo},
    {"CBType3", IO_OUTLOGIC3, Combo},
    {"CBType4", IO_OUTLOGIC4, Combo},
    {"CBSign1", IO_OUTPOLAR1, Combo},
    {"CBSign2", IO_OUTPOLAR2, Combo},
    {"CBSign3", IO_OUTPOLAR3, Combo},
    {"CBSign4", IO_OUTPOLAR4, Combo},
    {"CBStab1", IO_OUTSTABLE1, Combo},
    {"CBStab2", IO_OUTSTABLE2, Combo},
    {"CBStab3", IO_OUTSTABLE3, Combo},
    {"CBStab4", IO_OUTSTABLE4, Combo},
    {"EHys1", IO_OUTHYST1, Weight, Both, C1, nullptr, 1, nullptr, 65535},
    {"EHys2", IO_OUTHYST2, Weight, Both, C1, nullptr, 1, nullptr, 65535},
    {"EHys3", IO_OUTHYST3, Weight, Both, C1, nullptr, 1, nullptr, 65535},
    {"EHys4", IO_OUTHYST4, Weight, Both, C1, nullptr, 1, nullptr, 65535},
    {"ETime1", IO_OUTTIMER1, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"ETime2", IO_OUTTIMER2, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"ETime3", IO_OUTTIMER3, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"ETime4", IO_OUTTIMER4, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay1", IO_OUTDELAY1, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay2", IO_OUTDELAY2, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay3", IO_OUTDELAY3, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EDelay4", IO_OUTDELAY4, Scaled, Both, C1, nullptr, 100, "0.00"},
    {"EVal1", SETPOINT1, Weight},
    {"EVal2", SETPOINT2, Weight},
    {"EVal3", SETPOINT3, Weight},
    {"EVal4", SETPOINT4, Weight},

    // ---- communication; the channel field is written by the page
    {"CBProt1", COM_PROT232, Combo},
    {"CBProt2", COM_PROTBUS, Combo},
    {"cbeth_prot", COM_PROTETH, Combo},
    {"CBBaud1", COM_BAUD232, Combo},
    {"CBBaud2", COM_BAUDBUS, Combo},
    {"CBBaudField", COM_BAUDFIELD, Combo},
    {"CBFrame1", COM_FRAME232, Combo},
    {"CBFrame2", COM_FRAMEBUS, Combo},
    {"MEIP", COM_IPADDR1, IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MEIP", COM_IPADDR2, IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MEIP", COM_IPADDR3, IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MEIP", COM_IPADDR4, IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"MESNET", COM_SUBNET1, IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MESNET", COM_SUBNET2, IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MESNET", COM_SUBNET3, IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MESNET", COM_SUBNET4, IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"MEGATE", COM_GATEWAY1, IpByte, Both, C1, nullptr, 1, nullptr, -1, 0},
    {"MEGATE", COM_GATEWAY2, IpByte, Both, C1, nullptr, 1, nullptr, -1, 1},
    {"MEGATE", COM_GATEWAY3, IpByte, Both, C1, nullptr, 1, nullptr, -1, 2},
    {"MEGATE", COM_GATEWAY4, IpByte, Both, C1, nullptr, 1, nullptr, -1, 3},
    {"eporta", COM_SERVERPORT, Text},
    {"cbcomd1", COM_PARAM1, Combo},
    {"cbcomd2", COM_PARAM2, Combo},
    {"Cb_ModEth", COM_MODE_ETH, Combo},
    {"cbinput", COM_INPAGEBUS, ComboText},
    {"cboutput", COM_OUTPAGEBUS, ComboText},
    {"Echannel", COM_CHANNEL, Text, Show},
    {"cbenable", COM_ENABLEBUS, Check},
    {"CBdata1", COM_DATA1, Combo},
    {"CBdata2", COM_DATA2, Combo},
    {"CBdataeth", COM_DATAETH, Combo},

    // ---- analog output
    {"Eanazero", ANA_ZERO, Weight},
    {"EanaFS", ANA_FULLSCALE, Weight},
    {"CBAnaMode", ANA_MODE, Combo},
    {"CBRange", ANA_RANGE, Combo},

    // ---- cells: the percentage is held within its limit by the page
    {"eAlarmUnb", ALARM_UNB, Weight},
    {"Epercell", ALARM_PERCELL, Text, Show},

    // ---- factory options
    {"CbNCells", CFG_NCELLS, Combo},
    {"cbhardware", CFG_FIELDBUS, Fieldbus},
    {"CBanalog", CFG_OUTAN, AnalogBoard},
    {"cbmemory", CFG_MEMORY, Memory, Both, C1, "cb_memory"},
};

} // namespace

// bindings.cpp declares this by hand and calls it for Build::C, so the name, namespace and empty
// parameter list must agree with that declaration or the program will not link.
std::span<const Binding> bindings_c()
{
    // Only a pointer and a length are returned. BindingTable goes on pointing at these rows after
    // the call, which is why they must remain in static storage and not move into this function as
    // an ordinary local array.
    return kBindings;
}

} // namespace qv::bind
