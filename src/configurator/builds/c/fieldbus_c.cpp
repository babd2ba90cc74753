// Build C's communication page by fieldbus. Its Ethernet has data and mode
// boxes of its own.
#include "builds/fieldbus_layouts.h"

namespace qv {

namespace {

// Every model pointer is null and each type occurs once, so fieldbus_row() picks a row by type
// alone. Rows 1 to 7 each place the same 22 controls in one list or the other, so their layout
// does not depend on the fieldbus chosen before. A control added to one of them belongs in all
// seven. Row 0 names only the three groups and leaves the other controls as they were. Rows
// without max_address get the default of 32, and the names are plain strings, so a misspelt one
// still compiles.
constexpr FieldbusRow kRows[] = {
    {.type = 0, .model = nullptr,
     .shown = {"GBRS485"},
     .hidden = {"GBNET", "GB_Profi"}},
    // PROFIBUS
    {.type = 1, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable",
               "GB_Profi"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth",
                "Cb_ModEth", "Lb_ModeEth", "lbBaudField", "CBBaudField"},
     .max_address = 126},
    // PROFINET
    {.type = 2, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth", "Cb_ModEth", "Lb_ModeEth",
                "GB_Profi"}},
    // DEVICENET
    {.type = 3, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable",
               "lbBaudField", "CBBaudField"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth",
                "Cb_ModEth", "Lb_ModeEth", "GB_Profi"},
     .max_address = 63,
     .bauds = {"   125", "   250", "   500"}},
    // CANOPEN: no page sizes to choose
    {.type = 4, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbenable", "lbBaudField", "CBBaudField"},
     .hidden = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "GBRS485", "eporta", "MEIP", "MESNET", "MEGATE",
                "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth", "Cb_ModEth", "Lb_ModeEth", "GB_Profi"},
     .max_address = 127,
     .bauds = {"   10K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"}},
    // ETHERNET
    {.type = 5, .model = nullptr,
     .shown = {"GBNET", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth",
               "Cb_ModEth", "Lb_ModeEth"},
     .hidden = {"GBRS485", "lbaddress2", "Echannel", "lbBaudField", "CBBaudField", "cbinput", "cboutput",
                "lbinputarea", "lboutputarea", "cbenable", "GB_Profi"}},
    // ETHERNET/IP
    {.type = 6, .model = nullptr,
     .shown = {"GBNET", "MEIP", "MESNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "MEGATE", "eporta", "lbaddress2", "Echannel", "lbBaudField", "CBBaudField", "cbeth_prot",
                "lb_prot", "CBdataeth", "lbdataeth", "Cb_ModEth", "Lb_ModeEth", "GB_Profi"}},
    // ETHERCAT
    {.type = 7, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth", "Cb_ModEth", "Lb_ModeEth",
                "GB_Profi"}},
};

// baud_code keeps its default of -1, so a refilled baud list starts at its first item: "   125"
// for type 3, "   10K" for type 4. The span only refers to kRows, which has static storage and
// therefore outlives it.
constexpr FieldbusLayouts kLayouts {kRows};

} // namespace

// Declared by hand in fieldbus_layouts.cpp and not in the shared header, so a change of name or
// signature must be made in both places or the link fails. The reference stays valid for the whole
// run.
const FieldbusLayouts& fieldbus_layouts_c()
{
    return kLayouts;
}

} // namespace qv
