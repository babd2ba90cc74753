// The binding tables of the three builds: every parameter they name exists,
// no control is bound two ways, what is written is shown unless it is
// write-only, and every behaviour the pages share finds its parameters.
#include "builds/bindings.h"
#include "builds/c/codes_c.h"
#include "builds/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace qv::test {
namespace {

using bind::Binding;
using bind::Bound;
using bind::Kind;
using bind::Way;

constexpr Build kBuilds[] = {Build::A, Build::B, Build::C};

std::string where(Build build, const Binding& b)
{
    return std::string("build ") + build_letter(build) + ", " + (b.control ? b.control : "(memory)") + " <- " +
           bind::parameter_label(b.parameter);
}

// Kinds whose mirror is edited like the control itself.
bool mirror_writes(Kind k)
{
    switch (k) {
    case Kind::Text: case Kind::Weight: case Kind::Scaled: case Kind::PointWeight: case Kind::Combo:
    case Kind::ComboText: case Kind::ComboOrFirst: case Kind::Decimals: case Kind::Memory:
        return true;
    default:
        return false;
    }
}

TEST(Bindings, EveryParameterIsInItsCatalogueOrCodeTable)
{
    for (Build build : kBuilds) {
        const auto& table = bind::binding_table(build);
        ASSERT_FALSE(table.all().empty()) << build_letter(build);
        for (const Bound& b : table.all()) {
            EXPECT_GE(b.code, 0) << where(build, *b.binding) << ": not a parameter of this build";
            // Builds A and B name their parameters; build C, which has none, uses its codes.
            EXPECT_EQ(b.binding->parameter.name != nullptr, build != Build::C) << where(build, *b.binding);
            // Only a value kept in memory goes without a control.
            const Kind k = b.binding->kind;
            const bool memory = k == Kind::DivisionStep || k == Kind::Span || k == Kind::FactoryPoint;
            EXPECT_EQ(b.binding->control == nullptr, memory) << where(build, *b.binding);
        }
        EXPECT_TRUE(table.complete()) << build_letter(build);
    }
    // A name the catalogue lacks, or a position build C leaves empty, is no parameter.
    EXPECT_EQ(bind::parameter_code(Build::A, "CAL_CAPAC1"), -1);
    EXPECT_EQ(bind::parameter_code(Build::B, "CAL_CAPAC"), -1);
    EXPECT_EQ(bind::parameter_code(Build::C, NESSUN_CODICE), -1);
    EXPECT_EQ(bind::parameter_code(Build::C, 191), -1);
    EXPECT_EQ(bind::parameter_code(Build::C, codes_c::FUN_KEYLOCK), codes_c::FUN_KEYLOCK);
}

TEST(Bindings, NoControlIsBoundInConflictingWays)
{
    for (Build build : kBuilds) {
        // What each control writes: a kind and the code of its first part.
        std::map<std::string, std::set<std::pair<Kind, int>>> writes;
        // How each control shows its values.
        std::map<std::string, std::set<Kind>> shows;
        for (const Bound& b : bind::binding_table(build).all()) {
            const Binding& x = *b.binding;
            for (const char* name : {x.control, x.mirror}) {
                if (!name)
                    continue;
                const bool is_mirror = name == x.mirror;
                // A mirror of another role (a field's box, the second language
                // button) is not a second showing of the value.
                if (is_mirror && !mirror_writes(x.kind))
                    continue;
                if (x.way != Way::Write)
                    shows[name].insert(x.kind);
                if (x.way != Way::Show)
                    writes[name].insert({x.kind, b.code - x.part});
            }
        }
        for (const auto& [control, ways] : writes)
            EXPECT_EQ(ways.size(), 1u) << "build " << build_letter(build) << ": " << control << " writes "
                                       << ways.size() << " ways";
        for (const auto& [control, kinds] : shows)
            EXPECT_EQ(kinds.size(), 1u) << "build " << build_letter(build) << ": " << control << " is shown "
                                        << kinds.size() << " ways";
    }
}

TEST(Bindings, WhatIsWrittenIsShownUnlessWriteOnly)
{
    for (Build build : kBuilds) {
        const auto& table = bind::binding_table(build);
        for (const Bound& b : table.all()) {
            const auto shown = table.showing(b.code);
            const bool on_page = std::find(shown.begin(), shown.end(), &b) != shown.end();
            switch (b.binding->way) {
            case Way::Both:
            case Way::Show: EXPECT_TRUE(on_page) << where(build, *b.binding); break;
            // A write-only parameter is shown by no control at all.
            case Way::Write: EXPECT_TRUE(shown.empty()) << where(build, *b.binding); break;
            }
        }
        // Only the clock is write-only.
        for (const Bound& b : table.all())
            EXPECT_EQ(b.binding->way == Way::Write, b.binding->kind == Kind::Clock) << where(build, *b.binding);
    }
}

TEST(Bindings, SharedBehavioursFindTheirParametersOnEveryChannel)
{
    struct Case {
        Build build;
        int channels;
        bool key_lock;
        bool language;
        bool factory_points; // signals in mV/V from the channel's factory points
    };
    const Case cases[] = {{Build::A, 2, true, false, true}, {Build::B, 2, false, true, true},
                          {Build::C, 1, true, true, false}};
    for (const Case& c : cases) {
        const auto& table = bind::binding_table(c.build);
        const auto count = [&](Kind k, int channel, int part = 0) {
            int n = 0;
            for (const Bound& b : table.all())
                n += b.binding->kind == k && b.binding->channel == channel && b.binding->part == part && b.code >= 0;
            return n;
        };
        const char* build = build_letter(c.build);
        for (int ch = 0; ch < 2; ++ch) {
            const int once = ch < c.channels ? 1 : 0;
            // The division box writes step and decimals and reads the span back.
            for (Kind k : {Kind::Capacity, Kind::DivisionStep, Kind::Decimals, Kind::Span, Kind::FullScale})
                EXPECT_EQ(count(k, ch), once) << build << " channel " << ch << " kind " << int(k);
            const int lin = c.factory_points ? once : 0;
            EXPECT_EQ(count(Kind::LinearZero, ch), lin) << build << " channel " << ch;
            EXPECT_EQ(count(Kind::FactoryPoint, ch, 0), lin) << build << " channel " << ch;
            EXPECT_EQ(count(Kind::FactoryPoint, ch, 1), lin) << build << " channel " << ch;
            for (int point = 1; point <= 5; ++point)
                EXPECT_EQ(count(Kind::Signal, ch, point), lin) << build << " channel " << ch << " point " << point;
        }
        EXPECT_EQ(count(Kind::SwitchedField, 0), 2) << build; // standby and password
        EXPECT_EQ(count(Kind::Gravity, 0), 2) << build;
        for (Kind k : {Kind::Logger, Kind::AnalogBoard, Kind::Memory, Kind::OperatingMode})
            EXPECT_EQ(count(k, 0), 1) << build << " kind " << int(k);
        EXPECT_EQ(count(Kind::KeyLock, 0), c.key_lock ? 1 : 0) << build;
        EXPECT_EQ(count(Kind::Language, 0), c.language ? 1 : 0) << build;
        // One written fieldbus box; build A's copy is written by its page.
        int fieldbus_writers = 0;
        for (const Bound& b : table.all())
            fieldbus_writers += b.binding->kind == Kind::Fieldbus && b.binding->way == Way::Both;
        EXPECT_EQ(fieldbus_writers, 1) << build;
    }
}

TEST(Bindings, SplitParametersAreWhole)
{
    for (Build build : kBuilds) {
        std::map<std::string, std::map<int, int>> ip; // field -> part -> code
        std::map<int, int> clock;                    // part -> code
        for (const Bound& b : bind::binding_table(build).all()) {
            const Binding& x = *b.binding;
            if (x.kind == Kind::IpByte) {
                EXPECT_TRUE(ip[x.control].emplace(x.part, b.code).second) << where(build, x);
            } else if (x.kind == Kind::Clock) {
                EXPECT_TRUE(clock.emplace(x.part, b.code).second) << where(build, x);
            }
        }
        EXPECT_EQ(ip.size(), 3u) << build_letter(build); // address, subnet mask, gateway
        for (const auto& [field, parts] : ip) {
            ASSERT_EQ(parts.size(), 4u) << field;
            for (int p = 0; p < 4; ++p)
                EXPECT_TRUE(parts.contains(p)) << field << " byte " << p;
        }
        // The clock's procedure writes the words that follow the first.
        ASSERT_EQ(clock.size(), 3u) << build_letter(build);
        EXPECT_EQ(clock.at(1), clock.at(0) + 1) << build_letter(build);
        EXPECT_EQ(clock.at(2), clock.at(0) + 2) << build_letter(build);
    }
}

TEST(Bindings, ControlsShowTheParameterOfTheirMeaning)
{
    // Codes as the catalogues and build C's code table give them.
    struct Case {
        Build build;
        const char* control;
        int code;
    };
    const Case cases[] = {
        {Build::A, "Eportata_maxB", 9},  {Build::A, "e_sig2", 26},  {Build::A, "e_sig2B", 27},
        {Build::A, "Epeso2a_B", 37},     {Build::A, "CBBaudField", 81}, {Build::A, "lb_Setpoint", 111},
        {Build::A, "E_G_use", 120},      {Build::A, "cb_fieldbus", 139}, {Build::A, "Date_pick", 174},
        {Build::B, "estandby", 3},       {Build::B, "e_sig1B", 28}, {Build::B, "Epeso5a", 37},
        {Build::B, "E_G_Cal", 43},       {Build::B, "cbkeyF1", 115}, {Build::B, "cbhardware", 132},
        {Build::C, "Cblockt", 3},        {Build::C, "BtEng", 10},   {Build::C, "CBBaudField", 87},
        {Build::C, "MEGATE", 102},       {Build::C, "EVal4", 120},  {Build::C, "eAlarmUnb", 142},
        {Build::C, "cbhardware", 151},   {Build::C, "Date_pick", 186},
    };
    for (const Case& c : cases) {
        std::set<int> codes;
        for (const Bound& b : bind::binding_table(c.build).all())
            for (const char* name : {b.binding->control, b.binding->mirror})
                if (name && std::string(name) == c.control)
                    codes.insert(b.code);
        EXPECT_TRUE(codes.contains(c.code)) << build_letter(c.build) << " " << c.control;
    }
    // The page code's names are found when it is compiled.
    static_assert(code_a("CAL_X_LINEAR22") == 27 && code_a("CFG_FIRMWARE") == 140);
    static_assert(code_b("CAL_X_LINEAR21") == 28 && code_b("VAL_INOUT") == 152);
}

} // namespace
} // namespace qv::test
