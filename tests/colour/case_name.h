#pragma once

// Names each row of a case table after its `name` field, so a failure says which row.

#include <gtest/gtest.h>

#include <string>

namespace colour::testing {

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

}  // namespace colour::testing
