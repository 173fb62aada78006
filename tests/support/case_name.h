#pragma once

// A row of a case table is known by its `name` field, so that a failure says
// which row: CaseName names the test after it (the last argument of
// INSTANTIATE_TEST_SUITE_P), and PrintTo shows it instead of the row's bytes
// wherever GoogleTest prints the row. GoogleTest finds PrintTo beside the row's
// type, so a test file brings it in with `using testsupport::PrintTo;` in the
// namespace of its rows.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

template <typename Case>
concept NamedCase = requires(const Case& row, std::ostream& out) {
    out << row.name;
};

template <NamedCase Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return std::string(row.param.name);
}

template <NamedCase Case>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace testsupport
