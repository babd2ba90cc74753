#pragma once
// Which control of a build's pages shows which parameter, and how an edit of
// that control is written back: one table per build, read both ways. Applying
// a value looks its code up; wiring the pages walks the controls. Plain data,
// so that headless tests can check every table against its catalogue.

#include "builds/variant.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::bind {

// How the value reaches the control and, where it is written, how the edit
// goes back. The first group are the plain families; the rest are the
// behaviours every build shares, each done once by the pages' base.
enum class Kind : std::uint8_t {
    Text,         // the text as it is, both ways
    Weight,       // with the channel's decimals; written without the point
    Scaled,       // value / scale in `pattern`; written restated in `pattern`, without the point
    PointWeight,  // counts / 10^decimals in the channel's pattern; written as a Weight
    Combo,        // the item index
    ComboText,    // the item whose text is the value
    ComboOrFirst, // the item index; an index the list lacks selects the first item
    Check,        // ticked when not 0; written 1 or 0
    SwitchedField,// the field shows the value; `mirror` is the box that switches it, 0 = off
    KeyLock,      // a bit mask over the boxes `control`1..4, 8 for the first
    Logger,       // 0 off, otherwise the type box's index plus the page's offset
    OperatingMode,// the item index; the model's layout follows it
    Gravity,      // shown Scaled; written within the gravity limits
    Language,     // not 0: `control` (English) lit, else `mirror` (Italian)
    IpByte,       // byte `part` (0..3) of the dotted address in `control`
    Clock,        // word `part` (0..2) of the clock the pickers write; never shown
    Capacity,     // with the decimals of its channel's Decimals parameter
    DivisionStep, // kept as the index of 1, 2, 5, 10, 20, 50; written by the division box
    Decimals,     // selects the division box's step; the box writes step and decimals
    Span,         // kept as the channel's span factor
    FullScale,    // a Weight, also kept as the channel's full scale
    FactoryPoint, // kept: the channel's factory points at 0 (`part` 0) or 2 mV/V (`part` 1)
    LinearZero,   // signal of the linearisation zero; sets the channel's mV/V factor
    Signal,       // signal of linearisation point `part`, in mV/V
    Fieldbus,     // the installed fieldbus: the communication page follows it
    AnalogBoard,  // the analog output board: the analog controls follow it
    Memory,       // the memory option, on two boxes (`control`, `mirror`) kept alike
};

// Whether the table writes the control's edits. A control that only shows its
// parameter, or whose write the page does its own way, is Show; one that is
// written but never shown is Write.
enum class Way : std::uint8_t { Both, Show, Write };

// Channel 2's weights use channel 2's decimals only on a two-channel instrument.
enum Ch : std::uint8_t { C1 = 0, C2 = 1 };

// A parameter as a build knows it: by catalogue name (builds A and B) or, in
// build C, which has no names, by one of its named codes (builds/c/codes_c.h).
struct Param {
    const char* name = nullptr;
    int code = -1;
    constexpr Param(const char* n) : name(n) {}
    constexpr Param(int c) : code(c) {}
};

struct Binding {
    const char* control; // object name; none for a value only kept in memory
    Param parameter;
    Kind kind;
    Way way = Way::Both;
    Ch channel = C1;
    // A second control: a copy of the value whose edits write alike; for a
    // switched field its box, for the language the other button.
    const char* mirror = nullptr;
    double scale = 1;             // Scaled, Gravity: the value shown is value / scale
    const char* pattern = nullptr;
    int limit = -1;               // a written weight's counts above it are refused
    std::uint8_t part = 0;        // the byte, word or point of a parameter split over several codes
};

std::span<const Binding> bindings(Build build);

// A build's parameter's code: -1 when its catalogue lacks the name (A, B) or
// its code table binds no such code (C).
int parameter_code(Build build, const Param& p);
// The name a test or a log shows for a parameter.
std::string parameter_label(const Param& p);

// A build's bindings with their codes, found once.
struct Bound {
    const Binding* binding;
    int code;
};

class BindingTable {
public:
    explicit BindingTable(Build build);
    // The index points into the table itself.
    BindingTable(const BindingTable&) = delete;
    BindingTable& operator=(const BindingTable&) = delete;

    std::span<const Bound> all() const { return bound_; }
    // The bindings that show `code`, in table order.
    std::span<const Bound* const> showing(int code) const;
    // The first binding of a shared behaviour; null when the build has none.
    const Bound* find(Kind kind, Ch channel = C1, int part = 0) const;
    // Every binding's parameter has a code.
    bool complete() const;

private:
    std::vector<Bound> bound_;
    std::vector<std::vector<const Bound*>> by_code_;
};

const BindingTable& binding_table(Build build);

} // namespace qv::bind
