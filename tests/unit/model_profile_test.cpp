// Each build's profile against its own catalogue: a number in a profile that
// names the wrong code, or a rule that asks for a code the build lacks, fails here.
#include "builds/catalogue.h"
#include "builds/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

// A code the profile gives a meaning, and the catalogue name of that meaning.
// Channel twins are named with or without a "1" for the first channel.
struct Named {
    const char* meaning;
    int code;
    const char* name;
    int channel; // -1: the name exactly
};

std::vector<Named> named_codes(const BuildProfile& p)
{
    const LiveCodes& l = p.live.codes;
    std::vector<Named> v = {
        {"firmware", p.firmware_code, "CFG_FIRMWARE", -1},   {"command", p.command_code, "CFG_COMMAND", -1},
        {"trim offset", p.trim.offset, "USR_OFFANA", -1},    {"trim full scale", p.trim.full_scale, "USR_FSANA", -1},
        {"first linear point", p.linear_points.first, "CAL_ZERO_LINEAR", 0},
        {"last linear point", p.linear_points.last, "CAL_X_LINEAR25", -1},
        {"supply", l.supply, "POWER_VOLT", -1},              {"in/out", l.inout, "VAL_INOUT", -1},
        {"touch x", l.touch_x, "VAL_TS_X", -1},              {"touch y", l.touch_y, "VAL_TS_Y", -1},
        {"touch key 1", l.touch_keys, "VAL_KEY1", -1},       {"clock active", p.clock_active_code, "CLOCK_ACTIVE", -1},
    };
    for (int c = 0; c < 2; ++c) {
        v.push_back({"status", l.status[c], "WGT_STATUS", c});
        v.push_back({"net", l.net[c], "WGT_NETTO", c});
        v.push_back({"points", l.points[c], "WGT_PUNTI", c});
        v.push_back({"converted", l.converted[c], "WGT_PUNTICONV", c});
        v.push_back({"factory zero", l.zero[c], "CFG_PUNTIZERO", c});
        v.push_back({"factory full scale", l.fs[c], "CFG_PUNTIFS", c});
    }
    return v;
}

bool names(const std::string& actual, const Named& n)
{
    const std::string base = n.name;
    if (n.channel < 0)
        return actual == base;
    if (n.channel == 0)
        return actual == base || actual == base + "1";
    return actual == base + "2";
}

TEST(Profile, NamedBuildsAgreeWithTheirCatalogue)
{
    for (Build b : {Build::A, Build::B}) {
        const BuildProfile& p = profile(b);
        const auto catalogue = nomi_parametri(b);
        SCOPED_TRACE(build_letter(b));
        ASSERT_EQ(std::size_t(p.code_count), catalogue.size());
        for (const Named& n : named_codes(p)) {
            if (n.code < 0)
                continue; // the build has no such value
            ASSERT_LT(n.code, p.code_count) << n.meaning;
            EXPECT_TRUE(names(catalogue[std::size_t(n.code)], n))
                << n.meaning << ": code " << n.code << " is " << catalogue[std::size_t(n.code)];
        }
        for (int k = 1; k < 4 && p.live.codes.touch_keys >= 0; ++k)
            EXPECT_EQ(catalogue[std::size_t(p.live.codes.touch_keys + k)], "VAL_KEY" + std::to_string(k + 1));
        for (int code : p.secret_codes) {
            const std::string name = catalogue[std::size_t(code)];
            EXPECT_TRUE(name.find("PASSWORD") != std::string::npos || name.find("OPERATORCODE") != std::string::npos)
                << code << " " << name;
        }
    }
}

TEST(Profile, PositionalBuildAgreesWithItsCodeTable)
{
    const BuildProfile& p = profile(Build::C);
    const auto row = tabella_codici_C(1);
    EXPECT_EQ(p.code_count, int(NESSUN_CODICE));
    EXPECT_EQ(p.entry_limit, limite_voci(Build::C));
    // The row binds every code below the count once.
    std::vector<int> bound;
    for (Codice c : row)
        if (c != NESSUN_CODICE)
            bound.push_back(c);
    ASSERT_EQ(int(bound.size()), p.code_count);
    EXPECT_TRUE(std::is_sorted(bound.begin(), bound.end()));
    for (const Named& n : named_codes(p)) {
        if (n.code < 0)
            continue;
        EXPECT_LT(n.code, p.code_count) << n.meaning;
    }
}

TEST(Profile, RulesOfEveryBuildAskOnlyForCodesItHas)
{
    for (Build b : {Build::A, Build::B, Build::C}) {
        const BuildProfile& p = profile(b);
        const LiveCodes& l = p.live.codes;
        SCOPED_TRACE(build_letter(b));
        // The command register follows the firmware entry; both open the
        // configuration group, where the live values and the trims are.
        EXPECT_EQ(p.command_code, p.firmware_code + 1);
        for (int code : {l.status[0], l.net[0], l.points[0], l.converted[0], l.supply, p.trim.offset, p.trim.full_scale})
            EXPECT_GT(code, p.command_code) << code;
        // A step of the live refresh has the values it reads.
        EXPECT_EQ(l.touch_keys >= 0, p.live.extra == LiveExtra::TouchKeys);
        EXPECT_EQ(l.touch_x >= 0 && l.touch_y >= 0, p.live.extra == LiveExtra::TouchPoint);
        // A two-channel model has a second channel's values and a panel to show them.
        const bool has_two = p.two_channel(QString::fromLatin1(p.default_prefix), b == Build::A ? 8 : 6);
        EXPECT_EQ(has_two, p.live.weight_panel != WeightPanel::NetOnly);
        if (has_two) {
            for (int code : {l.status[1], l.net[1], l.points[1], l.converted[1], l.zero[1], l.fs[1]})
                EXPECT_GE(code, 0);
        }
        // The LEDs fit the in/out bits they are read from.
        const int bits = l.inout >= 0 ? 16 : 8;
        EXPECT_LE(p.live.io.first_input << (p.live.io.inputs - 1), 1 << (bits - 1));
        EXPECT_LE(p.live.io.first_output << (p.live.io.outputs - 1), 1 << (bits - 1));
    }
}

// The instrument's own command numbers, as its documentation gives them: the
// simulator and the procedures both take them from here, so only this table
// stands between a wrong number and an instrument that never answers it.
TEST(Profile, CommandNumbersOfTheMultiCellInputAndTheLoggerMemory)
{
    struct Case {
        Build build;
        int zero, start, cell, erase;
    };
    for (const Case& c : {Case {Build::A, -1, -1, -1, 164}, Case {Build::B, -1, -1, -1, 164}, Case {Build::C, 4, 14, 15, 163}}) {
        SCOPED_TRACE(build_letter(c.build));
        const BuildProfile& p = profile(c.build);
        EXPECT_EQ(p.balancing.zero_command, c.zero);
        EXPECT_EQ(p.balancing.start_command, c.start);
        EXPECT_EQ(p.balancing.cell_command, c.cell);
        EXPECT_EQ(p.hardware.memory_erase_command, c.erase);
        EXPECT_EQ(p.balancing.zero_command >= 0, p.sensitivity_cells > 0) << "the cells and their commands go together";
    }
}

} // namespace
} // namespace qv
