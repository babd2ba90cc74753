#pragma once
// Test instances named after the wording the simulated instrument answers
// in, so a failure says at once which wording the configurator mishandled.

#include "support/served.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace qv::test {

// A case of the test's own (with a `name` member) under each wording.
template <class Case>
std::string case_and_answer_mode(const testing::TestParamInfo<std::tuple<Case, sim::rtu::AnswerMode>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + mode_name(std::get<1>(info.param));
}

} // namespace qv::test

namespace qv::sim::rtu {

// Failure messages print the wording by name.
inline void PrintTo(AnswerMode m, std::ostream* os)
{
    *os << qv::test::mode_name(m);
}

} // namespace qv::sim::rtu
