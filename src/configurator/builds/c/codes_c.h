/*
 * Names build C's parameter numbers as compile-time constants for the build profile and for page
 * code. Each value has to equal the code that the positional table in codici_c.cpp deals out, so a
 * number can change only together with that table. A name marked for cells 1..8 is the base of
 * eight consecutive codes, reached by adding 0 to 7. Unnamed numbers in between, such as 8, 9 and
 * 38, are still codes of the build.
 */
#pragma once
// Build C's parameter codes by meaning. The build has no catalogue of names:
// its codes are fixed by position (codici_c.cpp), so they are named here,
// once, and everything else speaks these names. Codes 12.., 122.. and the
// like start a run of one code per load cell.

namespace qv::codes_c {

inline constexpr int FUN_STANDBY = 1;
inline constexpr int FUN_PASSWORD = 2;
inline constexpr int FUN_KEYLOCK = 3;
inline constexpr int FUN_PEAKSEL = 4;
inline constexpr int FUN_DATALOGGER = 5;
inline constexpr int FUN_LOGTRIGGER = 6;
inline constexpr int FUN_LOGFREQ = 7;
inline constexpr int FUN_LANGUAGE = 10;

// A code is not its position in the table row: positions 3, 12 and 13 are skipped before this one,
// so code 11 sits at position 14.
inline constexpr int CAL_CAPAC = 11;
inline constexpr int CAL_SENSIT1 = 12; // cells 1..8
inline constexpr int CAL_VALDIV = 20;
inline constexpr int CAL_DECIMAL = 21;
inline constexpr int CAL_PRELOAD = 22;
inline constexpr int CAL_ZERO = 23;
inline constexpr int CAL_SPAN = 24;
// The build profile adds 1 to 5 to this base for the signals, which gives 26..30 and leaves 31
// free for the next name.
inline constexpr int CAL_ZERO_LINEAR = 25; // then the signals of points 1..5
inline constexpr int CAL_Y_LINEAR1 = 31;
inline constexpr int CAL_Y_LINEAR2 = 32;
inline constexpr int CAL_Y_LINEAR3 = 33;
inline constexpr int CAL_Y_LINEAR4 = 34;
inline constexpr int CAL_Y_LINEAR5 = 35;
inline constexpr int CAL_G_CAL = 36;
inline constexpr int CAL_G_USE = 37;

// The profile hands these six over in this same order as its filter codes.
inline constexpr int FLT_FACTOR = 39;
inline constexpr int FLT_OUTRATE = 40;
inline constexpr int FLT_NUMOLSDATA = 41;
inline constexpr int FLT_TIMEESCMONOT = 42;
inline constexpr int FLT_TIMEOSCILL = 43;
inline constexpr int FLT_RANGEOSCILL = 44;

inline constexpr int PAR_FULLSCALE = 45;
inline constexpr int PAR_STABILITY = 46;
inline constexpr int PAR_AUTOZERO = 47;
inline constexpr int PAR_ZEROTRACK = 48;
inline constexpr int PAR_ZEROBAND = 49;
inline constexpr int PAR_OPERATING_MODE = 50;

inline constexpr int IO_INFUN1 = 51;
inline constexpr int IO_INFUN2 = 52;
inline constexpr int IO_OUTPARAM1 = 53;
inline constexpr int IO_OUTPARAM2 = 54;
inline constexpr int IO_OUTPARAM3 = 55;
inline constexpr int IO_OUTPARAM4 = 56;
inline constexpr int IO_OUTLOGIC1 = 57;
inline constexpr int IO_OUTLOGIC2 = 58;
inline constexpr int IO_OUTLOGIC3 = 59;
inline constexpr int IO_OUTLOGIC4 = 60;
inline constexpr int IO_OUTPOLAR1 = 61;
inline constexpr int IO_OUTPOLAR2 = 62;
inline constexpr int IO_OUTPOLAR3 = 63;
inline constexpr int IO_OUTPOLAR4 = 64;
inline constexpr int IO_OUTSTABLE1 = 65;
inline constexpr int IO_OUTSTABLE2 = 66;
inline constexpr int IO_OUTSTABLE3 = 67;
inline constexpr int IO_OUTSTABLE4 = 68;
inline constexpr int IO_OUTHYST1 = 69;
inline constexpr int IO_OUTHYST2 = 70;
inline constexpr int IO_OUTHYST3 = 71;
inline constexpr int IO_OUTHYST4 = 72;
inline constexpr int IO_OUTTIMER1 = 73;
inline constexpr int IO_OUTTIMER2 = 74;
inline constexpr int IO_OUTTIMER3 = 75;
inline constexpr int IO_OUTTIMER4 = 76;
inline constexpr int IO_OUTDELAY1 = 77;
inline constexpr int IO_OUTDELAY2 = 78;
inline constexpr int IO_OUTDELAY3 = 79;
inline constexpr int IO_OUTDELAY4 = 80;

inline constexpr int COM_PROT232 = 81;
inline constexpr int COM_PROTBUS = 82;
inline constexpr int COM_PROTETH = 83;
inline constexpr int COM_BAUD232 = 85;
inline constexpr int COM_BAUDBUS = 86;
inline constexpr int COM_BAUDFIELD = 87;
inline constexpr int COM_FRAME232 = 89;
inline constexpr int COM_FRAMEBUS = 90;
inline constexpr int COM_ADDRESS = 93;
// Addresses, masks and gateways take four codes each, one per part, so this one spans 94..97.
inline constexpr int COM_IPADDR1 = 94;
inline constexpr int COM_IPADDR2 = 95;
inline constexpr int COM_IPADDR3 = 96;
inline constexpr int COM_IPADDR4 = 97;
inline constexpr int COM_SUBNET1 = 98;
inline constexpr int COM_SUBNET2 = 99;
inline constexpr int COM_SUBNET3 = 100;
inline constexpr int COM_SUBNET4 = 101;
inline constexpr int COM_GATEWAY1 = 102;
inline constexpr int COM_GATEWAY2 = 103;
inline constexpr int COM_GATEWAY3 = 104;
inline constexpr int COM_GATEWAY4 = 105;
inline constexpr int COM_SERVERPORT = 106;
inline constexpr int COM_PARAM1 = 107;
inline constexpr int COM_PARAM2 = 108;
inline constexpr int COM_MODE_ETH = 109;
inline constexpr int COM_INPAGEBUS = 110;
inline constexpr int COM_OUTPAGEBUS = 111;
inline constexpr int COM_CHANNEL = 112;

inline constexpr int ANA_ZERO = 113;
inline constexpr int ANA_FULLSCALE = 114;
inline constexpr int ANA_MODE = 115;
inline constexpr int ANA_RANGE = 116;
inline constexpr int SETPOINT1 = 117;
inline constexpr int SETPOINT2 = 118;
inline constexpr int SETPOINT3 = 119;
inline constexpr int SETPOINT4 = 120;

// The profile's cell count code. It is separate from CFG_NCELLS, which lies in the configuration
// group.
inline constexpr int CAL_NCELLS = 121;
// Cell 8 is 122 + 7 = 129, and CELL_FACTOR1 follows directly at 130.
inline constexpr int CELL_ZERO1 = 122;   // cells 1..8
inline constexpr int CELL_FACTOR1 = 130; // cells 1..8
inline constexpr int PAR_UNIT = 138;
inline constexpr int ALARM_UNB = 142;
inline constexpr int ALARM_PERCELL = 143;
inline constexpr int COM_ENABLEBUS = 144;
inline constexpr int COM_DATA1 = 145;
inline constexpr int COM_DATA2 = 146;
inline constexpr int COM_DATAETH = 147;

// The configuration group starts at 148, so every name from here to the end has its value stored
// high byte first, whatever its prefix.
inline constexpr int CFG_NCELLS = 150;
inline constexpr int CFG_FIELDBUS = 151;
inline constexpr int CFG_OUTAN = 152;
inline constexpr int CFG_MEMORY = 153;
// The runs 154..161 and 162..169 touch: an index of 8 here would address the first cell of
// CFG_PUNTIFS1.
inline constexpr int CFG_PUNTIZERO1 = 154; // cells 1..8
inline constexpr int CFG_PUNTIFS1 = 162;   // cells 1..8
inline constexpr int WGT_PUNTI1 = 172;     // cells 1..8
// The profile repeats 184 and 185 as plain numbers in its trim entry, so change them together.
inline constexpr int USR_OFFANA = 184;
inline constexpr int USR_FSANA = 185;
inline constexpr int DATA_ANNO = 186;
inline constexpr int DATA_GIORNO = 187;
inline constexpr int DATA_MINUTI = 188;
// The last code of the build. The next number, 191, is NESSUN_CODICE, so the list cannot grow
// without moving that mark.
inline constexpr int WGT_ALARM = 190;

} // namespace qv::codes_c
