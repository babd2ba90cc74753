// Build B's communication page by fieldbus. The baud list shows the
// instrument's own rate.
#include "builds/catalogue.h"
#include "builds/fieldbus_layouts.h"

namespace qv {

namespace {

using enum AddressPort;

// Each type from 0 to 7 has one row, none tied to a model. The three rows with a Fieldbus address
// also set its upper bound: 126, 63 or 127. Rows with an Rs485 address, types 0 and 5, show
// GBRS485 and set no bound. The designated fields must keep the order FieldbusRow declares them
// in. In bauds, position matters because CBBaudField works by item index: value 1 is 250 for type
// 3 but 20 K for type 4, so sorting or inserting a rate would change what stored values mean.
constexpr FieldbusRow kRows[] = {
    {.type = 0, .model = nullptr,
     .shown = {"GBRS485"},
     .hidden = {"GBNET", "GB_Profi"},
     .address = Rs485},
    // PROFIBUS
    {.type = 1, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable",
               "GB_Profi"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "lbBaudField",
                "CBBaudField"},
     .max_address = 126, .address = Fieldbus},
    // PROFINET
    {.type = 2, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "GB_Profi"}},
    // DEVICENET
    {.type = 3, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable",
               "lbBaudField", "CBBaudField"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "cbeth_prot", "lb_prot", "GB_Profi"},
     .max_address = 63, .address = Fieldbus,
     .bauds = {"   125", "   250", "   500"}},
    // CANOPEN: no page sizes to choose
    {.type = 4, .model = nullptr,
     .shown = {"GBNET", "lbaddress2", "Echannel", "cbenable", "lbBaudField", "CBBaudField"},
     .hidden = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "GBRS485", "eporta", "MEIP", "MESNET", "MEGATE",
                "cbeth_prot", "lb_prot", "GB_Profi"},
     .max_address = 127, .address = Fieldbus,
     .bauds = {"  10 K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"}},
    // ETHERNET: the RS485 port stays in use beside it
    {.type = 5, .model = nullptr,
     .shown = {"GBNET", "eporta", "cbeth_prot", "lb_prot", "MEIP", "MESNET", "MEGATE", "GBRS485"},
     .hidden = {"lbaddress2", "Echannel", "lbBaudField", "CBBaudField", "cbinput", "cboutput", "lbinputarea",
                "lboutputarea", "cbenable", "GB_Profi"},
     .address = Rs485},
    // ETHERNET/IP: the RS485 group keeps its state
    {.type = 6, .model = nullptr,
     .shown = {"GBNET", "MEIP", "MESNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"MEGATE", "eporta", "lbaddress2", "Echannel", "lbBaudField", "CBBaudField", "cbeth_prot", "lb_prot",
                "GB_Profi"}},
    // ETHERCAT
    {.type = 7, .model = nullptr,
     .shown = {"GBNET", "cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"},
     .hidden = {"GBRS485", "eporta", "MEIP", "MESNET", "MEGATE", "lbaddress2", "Echannel", "lbBaudField",
                "CBBaudField", "cbeth_prot", "lb_prot", "GB_Profi"}},
};

// The second argument ties the layouts to the parameter that CBBaudField is bound to in this
// build. Since kLayouts is constexpr, code_b must find the code at compile time.
constexpr FieldbusLayouts kLayouts {kRows, code_b("COM_BAUDBUS")};

} // namespace

// External linkage lets other files call this, while kRows and kLayouts stay private to this one.
const FieldbusLayouts& fieldbus_layouts_b()
{
    // Returns a reference to the single static object, so repeated calls yield the same layouts.
    return kLayouts;
}

} // namespace qv
