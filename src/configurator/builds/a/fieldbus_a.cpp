// Build A's communication page by fieldbus. The 626 has no Ethernet mode and
// no RS485 port beside its Ethernet one.
#include "builds/fieldbus_layouts.h"

namespace qv {

namespace {

using enum AddressPort;

// The 626 row for type 5 stands before the general one, so a search from the top meets the special
// case first; it sets no address port, while the general row takes Rs485. No row names a control
// as both shown and hidden, and a control in neither list is left unmentioned, as GBRS485 is for
// type 6. CBBaudField holds an item index, so the order of bauds gives a stored value its meaning:
// 3 is 125 K in the CANOPEN list, but DEVICENET has only items 0 to 2, and ComboOrFirst then
// selects the first.
constexpr FieldbusRow kRows[] = {
    {.type = 0, .model = nullptr,
     .shown = {"GBRS485"},
     .hidden = {"GBNET", "cbeth_mode", "lbMode_eth", "GB_Profi"},
     .address = Rs485},
    // PROFIBUS
    {.type = 1, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "ud1", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea",
               "cbenable", "GB_Profi"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth",
                "lbBaudField", "CBBaudField"},
     .max_address = 126, .address = Fieldbus},
    // PROFINET
    {.type = 2, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "ud1", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth", "GB_Profi"}},
    // DEVICENET
    {.type = 3, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "ud1", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea",
               "cbenable", "lbBaudField", "CBBaudField"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth",
                "GB_Profi"},
     .max_address = 63, .address = Fieldbus,
     .bauds = {"   125", "   250", "   500"}},
    // CANOPEN: no page sizes to choose
    {.type = 4, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "ud1", "Echannel", "cbenable", "lbBaudField", "CBBaudField"},
     .hidden = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "GBRS485", "eporta", "MEIP", "MESNET", "MEGATE",
                "cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth", "GB_Profi"},
     .max_address = 127, .address = Fieldbus,
     .bauds = {"  10 K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"}},
    // ETHERNET
    {.type = 5, .model = "626",
     .shown = {"GBNET", "eporta", "cbeth_prot", "lb_prot", "MEIP", "MESNET", "MEGATE"},
     .hidden = {"cbeth_mode", "lbMode_eth", "GBRS485", "lbaddress2", "ud1", "Echannel", "lbBaudField", "CBBaudField",
                "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable", "GB_Profi"}},
    {.type = 5, .model = nullptr,
     .shown = {"GBNET", "eporta", "cbeth_prot", "lb_prot", "MEIP", "MESNET", "MEGATE", "cbeth_mode", "lbMode_eth",
               "GBRS485"},
     .hidden = {"lbaddress2", "ud1", "Echannel", "lbBaudField", "CBBaudField", "cbinput", "cboutput", "lbinputarea",
                "lboutputarea", "cbenable", "GB_Profi"},
     .address = Rs485},
    // ETHERNET/IP: the RS485 group keeps its state
    {.type = 6, .model = nullptr,
     .shown = {"GBNET", "MEIP", "MESNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"MEGATE", "eporta", "lbaddress2", "ud1", "Echannel", "lbBaudField", "CBBaudField", "cbeth_prot",
                "lb_prot", "cbeth_mode", "lbMode_eth", "GB_Profi"}},
    // ETHERCAT
    {.type = 7, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "ud1", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth", "GB_Profi"}},
};

// Being constexpr, the layouts are ready before any code runs, so no start-up order between files
// has to be minded. Only the rows are passed; build B also passes a baud parameter's code.
constexpr FieldbusLayouts kLayouts {kRows};

} // namespace

// Hands out the one shared object by reference; the unnamed namespace keeps kLayouts itself out of
// reach of other files.
const FieldbusLayouts& fieldbus_layouts_a()
{
    // kLayouts has static storage, so a caller may keep this reference for the whole run.
    return kLayouts;
}

} // namespace qv
