#pragma once

// Names each row of a case table after its `name` field, so a failure says which row.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return std::string(row.param.name);
}

}  // namespace testsupport
